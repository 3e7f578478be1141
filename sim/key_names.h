// Readable names for what a key report carries: the HID modifier letters of
// the command line and the names of HID keyboard usages.
#ifndef MORVANE_SIM_KEY_NAMES_H_
#define MORVANE_SIM_KEY_NAMES_H_

#include <cstdint>
#include <string>

namespace morvane {

// The command line's letters c s a g C S A G for the set bits of the low 8
// bits, in bit order; empty when none is set.
std::string ModifierLetters(int32_t modifier);

// The key's name for usages 0x04 to 0x65 (a, 1, Enter, F5, KP+, ...); any
// other value as 0x followed by at least two lowercase hexadecimal digits.
std::string HidUsageName(int32_t code);

}  // namespace morvane

#endif  // MORVANE_SIM_KEY_NAMES_H_
