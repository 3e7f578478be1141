// Windows' virtual-key codes (with the scan code and the enhanced-key flag
// of a console input record, which tell the left and right modifiers and
// the keypad's Enter apart) back to HID keyboard usages. The keys that type
// characters are taken by their scan code, a position, since their virtual
// keys follow the layout (VK_Q for the key a on a French layout); without
// one, as a US layout places them.
#ifndef MORVANE_KEYCHECK_WINDOWS_VIRTUAL_KEYS_H_
#define MORVANE_KEYCHECK_WINDOWS_VIRTUAL_KEYS_H_

#include <cstdint>
#include <optional>

#include "base/keyboard_layout.h"

namespace morvane {

// The usage of the key; nothing for a virtual key without one.
std::optional<int32_t> HidUsageOfVirtualKey(uint16_t virtualKey, uint16_t scanCode, bool enhanced);

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_WINDOWS_VIRTUAL_KEYS_H_
