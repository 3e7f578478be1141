#include "device/memory_map.h"

namespace morvane {

int32_t ContactsFromFlags(int32_t flags) {
  if ((flags & 0x08) != 0) return 3;
  if ((flags & 0x02) != 0) return 2;
  return 1;
}

std::optional<int32_t> RepeatSwitchAddress(const DeviceProfile& profile, const KeyTableLayout& layout) {
  const bool hasSwitch = profile.usbType == kFamilyThreeContacts && profile.version < 7 &&
                         (profile.contacts == 2 || profile.contacts == 3);
  if (!hasSwitch) return std::nullopt;
  // Entry 6 is the press entry of a fourth contact, which these devices
  // lack; its modifier slot carries the switch.
  return layout.baseAddress + 12;
}

bool HasOptionFlags(const DeviceProfile& profile) {
  return profile.usbType == kFamilyThreeContacts && profile.version >= 7;
}

AddressMeaning DescribeAddress(const DeviceProfile& profile, int32_t address) {
  AddressMeaning meaning;
  if (address == kBounceAddress) {
    meaning.kind = AddressMeaning::Kind::kBounce;
    return meaning;
  }
  const KeyTableLayout layout = SelectLayout(profile);
  const std::optional<int32_t> repeatSwitch = RepeatSwitchAddress(profile, layout);
  const int32_t offset = address - layout.baseAddress;
  if (offset >= 0 && offset < 2 * layout.pairCount) {
    meaning.kind = offset % 2 == 0 ? AddressMeaning::Kind::kEntryModifier : AddressMeaning::Kind::kEntryCode;
    meaning.entry = offset / 2;
    meaning.repeatSwitch = repeatSwitch == address;
    return meaning;
  }
  if (repeatSwitch == address) {
    meaning.kind = AddressMeaning::Kind::kRepeatSwitch;
    meaning.entry = 6;
    return meaning;
  }
  if (address == kOptionFlagsAddress && HasOptionFlags(profile)) meaning.kind = AddressMeaning::Kind::kOptionFlags;
  return meaning;
}

}  // namespace morvane
