// Readable names of HID keyboard usages.
#ifndef MORVANE_SIM_KEY_NAMES_H_
#define MORVANE_SIM_KEY_NAMES_H_

#include <cstdint>
#include <string>

#include "base/modifier_letters.h"

namespace morvane {

// The modifier letters come from the command line: ModifierLetters in
// base/modifier_letters.h.

// The key's name for usages 0x04 to 0x65 (a, 1, Enter, F5, KP+, ...); any
// other value as 0x followed by at least two lowercase hexadecimal digits.
std::string HidUsageName(int32_t code);

}  // namespace morvane

#endif  // MORVANE_SIM_KEY_NAMES_H_
