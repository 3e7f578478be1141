// Windows' virtual-key codes (with the scan code and the enhanced-key flag
// of a console input record, which tell the left and right modifiers and
// the keypad's Enter apart) back to HID keyboard usages, as a US layout
// places the punctuation keys.
#ifndef MORVANE_KEYCHECK_WINDOWS_VIRTUAL_KEYS_H_
#define MORVANE_KEYCHECK_WINDOWS_VIRTUAL_KEYS_H_

#include <cstdint>
#include <optional>

namespace morvane {

// The usage of the key; nothing for a virtual key without one.
std::optional<int32_t> HidUsageOfVirtualKey(uint16_t virtualKey, uint16_t scanCode, bool enhanced);

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_WINDOWS_VIRTUAL_KEYS_H_
