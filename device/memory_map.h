// What an address of a device's configuration memory means to the tool, for
// the chosen device's family, firmware version and contact count. The key
// table part follows SelectLayout, so the direct road and anything that
// explains its writes read the same map.
#ifndef MORVANE_DEVICE_MEMORY_MAP_H_
#define MORVANE_DEVICE_MEMORY_MAP_H_

#include <cstdint>
#include <optional>

#include "device/direct_configuration.h"

namespace morvane {

inline constexpr int32_t kBounceAddress = 5;
inline constexpr int32_t kContactFlagsAddress = 3;
inline constexpr int32_t kOptionFlagsAddress = 40;

// Option-flags byte at kOptionFlagsAddress.
inline constexpr int32_t kOptionRepeat = 0x02;
inline constexpr int32_t kOptionStackClear = 0x04;
inline constexpr int kOptionStackClearShift = 4;  // seconds in bits 4 to 7

struct AddressMeaning {
  enum class Kind {
    kNotWritten,  // not part of this device's map, or never written by the tool
    kBounce,
    kEntryModifier,
    kEntryCode,
    kRepeatSwitch,  // entry 6's modifier, written after the pairs
    kOptionFlags,
  };
  Kind kind = Kind::kNotWritten;
  int32_t entry = -1;         // the key-table entry, for kEntryModifier and kEntryCode
  bool repeatSwitch = false;  // an entry modifier that is also the repeat switch (0x41, versions 4 to 6)
};

// Number of contacts from the contact flags of a 0x41 device (address 3):
// bit 0x08 three, else bit 0x02 two, else one; only the low 8 bits count.
int32_t ContactsFromFlags(int32_t flags);

// Where the repeat switch lies: 0x41 devices below version 7 with two or
// three contacts; nothing for every other device.
std::optional<int32_t> RepeatSwitchAddress(const DeviceProfile& profile, const KeyTableLayout& layout);

// Whether the option-flags byte is written: 0x41 devices from version 7 on.
bool HasOptionFlags(const DeviceProfile& profile);

// REQUIRES: profile.usbType is 0x41 or 0x42.
AddressMeaning DescribeAddress(const DeviceProfile& profile, int32_t address);

}  // namespace morvane

#endif  // MORVANE_DEVICE_MEMORY_MAP_H_
