// Linux input key codes (KEY_A is 30) back to the HID keyboard usages of the
// tool's key table, through the Linux name each key of the table carries
// and libevdev's names of the codes. The X server's key codes are these
// plus 8.
#ifndef MORVANE_PLATFORM_LINUX_LINUX_KEY_USAGES_H_
#define MORVANE_PLATFORM_LINUX_LINUX_KEY_USAGES_H_

#include <cstdint>
#include <optional>

namespace morvane {

// The usage of the table's key whose Linux name has code; nothing for a
// code no key of the table has.
std::optional<int32_t> HidUsageOfLinuxKey(unsigned code);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_LINUX_KEY_USAGES_H_
