// The configuration memory map of the supported devices: which address
// holds what, by family, firmware version and contact count. The direct road
// writes by it, and DescribeAddress explains any address by it; the key
// table's place comes from SelectLayout.
#ifndef MORVANE_DEVICE_MEMORY_MAP_H_
#define MORVANE_DEVICE_MEMORY_MAP_H_

#include <cstdint>

#include "device/direct_configuration.h"

namespace morvane {

inline constexpr int32_t kProbeAddress = 0;         // read after the reset, not interpreted
inline constexpr int32_t kContactFlagsAddress = 3;  // 0x41 only
inline constexpr int32_t kBounceAddress = 5;
inline constexpr int32_t kOptionFlagsAddress = 40;  // 0x41 from version 7 on
inline constexpr int32_t kRepeatSwitchOffset = 12;  // from the key table's base: entry 6's modifier

// Family 0x41 from this firmware version on has option flags instead of a
// repeat switch, and takes its key table as given.
inline constexpr int32_t kFirstVersionWithOptionFlags = 7;

// The option-flags byte.
inline constexpr int32_t kOptionRepeat = 0x02;      // some contact repeats
inline constexpr int32_t kOptionStackClear = 0x04;  // a stack-clear time was given
inline constexpr int kOptionStackClearShift = 4;    // its seconds in bits 4 to 7

// Contacts of a 0x41 device from its contact flags: bit 0x08 three, else bit
// 0x02 two, else one; the other bits do not count.
int32_t ContactsFromFlags(int32_t flags);

// Older two- and three-contact firmware learns about repeating keys from a
// switch byte at baseAddress + kRepeatSwitchOffset, written after the pairs.
bool WritesRepeatSwitch(const DeviceProfile& profile);

bool WritesOptionFlags(const DeviceProfile& profile);

struct AddressMeaning {
  enum class Kind {
    kNotWritten,  // the tool writes nothing there on this device
    kBounce,
    kEntryModifier,
    kEntryCode,
    kRepeatSwitch,  // outside the key table: entry 6's modifier
    kOptionFlags,
  };
  Kind kind = Kind::kNotWritten;
  int32_t entry = -1;         // for kEntryModifier, kEntryCode and kRepeatSwitch
  bool repeatSwitch = false;  // an entry modifier that is the repeat switch as well (0x41, versions 4 to 6)
};

// What the tool writes at address on this device.
// REQUIRES: profile.usbType is 0x41 or 0x42, with its contacts filled.
AddressMeaning DescribeAddress(const DeviceProfile& profile, int32_t address);

}  // namespace morvane

#endif  // MORVANE_DEVICE_MEMORY_MAP_H_
