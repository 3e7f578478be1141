/*
 * Derives contact counts and write rules from device data, and translates an address into its
 * role. DescribeAddress tries the bounce address, then SelectLayout's key table, then the bytes
 * outside the table.
 */
#include "device/memory_map.h"

namespace morvane {

int32_t ContactsFromFlags(int32_t flags) {
  // Bit 0x08 is tested first, so 0x0A, with both bits set, gives 3.
  if ((flags & 0x08) != 0) return 3;
  if ((flags & 0x02) != 0) return 2;
  return 1;
}

bool WritesRepeatSwitch(const DeviceProfile& profile) {
  return (profile.contacts == 2 || profile.contacts == 3) && profile.version < kFirstVersionWithOptionFlags;
}

bool WritesOptionFlags(const DeviceProfile& profile) {
  return profile.usbType == kFamilyThreeContacts && profile.version >= kFirstVersionWithOptionFlags;
}

AddressMeaning DescribeAddress(const DeviceProfile& profile, int32_t address) {
  AddressMeaning meaning;
  if (address == kBounceAddress) {
    meaning.kind = AddressMeaning::Kind::kBounce;
    return meaning;
  }
  const KeyTableLayout layout = SelectLayout(profile);
  const bool isRepeatSwitch = WritesRepeatSwitch(profile) && address == layout.baseAddress + kRepeatSwitchOffset;
  const int32_t offset = address - layout.baseAddress;
  // Offsets count from the table's base: with base 16, address 33 is offset 17, the code of entry
  // 8. Address 15 gives -1 and falls outside.
  if (offset >= 0 && offset < 2 * layout.pairCount) {
    meaning.kind = offset % 2 == 0 ? AddressMeaning::Kind::kEntryModifier : AddressMeaning::Kind::kEntryCode;
    meaning.entry = offset / 2;
    meaning.repeatSwitch = isRepeatSwitch;
    return meaning;
  }
  if (isRepeatSwitch) {
    meaning.kind = AddressMeaning::Kind::kRepeatSwitch;
    meaning.entry = kRepeatSwitchOffset / 2;
    return meaning;
  }
  if (address == kOptionFlagsAddress && WritesOptionFlags(profile)) meaning.kind = AddressMeaning::Kind::kOptionFlags;
  return meaning;
}

}  // namespace morvane
