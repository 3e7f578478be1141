// Readable names of HID keyboard usages.
#ifndef MORVANE_SIM_KEY_NAMES_H_
#define MORVANE_SIM_KEY_NAMES_H_

#include <cstdint>
#include <string>

#include "base/modifier_letters.h"

namespace morvane {

// The modifier letters come from the command line: ModifierLetters in
// base/modifier_letters.h.

// The key's name from the tool's key table (base/hid_keys.h), the name the
// command line takes (a, digit1, enter, f5, kpplus, ...); any value without a
// name as 0x followed by at least two lowercase hexadecimal digits.
std::string HidUsageName(int32_t code);

}  // namespace morvane

#endif  // MORVANE_SIM_KEY_NAMES_H_
