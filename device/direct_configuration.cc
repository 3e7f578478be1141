/*
 * Configures one attached device by writing a key table and its settings straight into EEPROM.
 * ConfigureDevice drives the steps in a fixed order: SelectDevice supplies family and version,
 * ProbeDevice adds the contact count, AdaptKeyTable rewrites entries that depend on all three, and
 * WriteConfiguration sends the result to the addresses SelectLayout picked. The DeviceProfile
 * carries what was learned from step to step, so contacts must be filled in before the table is
 * adapted.
 */
#include "device/direct_configuration.h"

#include <algorithm>
#include <cstddef>

#include "device/eeprom_access.h"
#include "device/memory_map.h"
#include "device/settings_report.h"

namespace morvane {
namespace {

// Only the low six bits of the bounce time go out: 63 stays 63, 64 becomes 0 and 100 becomes 36.
constexpr int kBounceMask = 0x3F;

// Firmware versions of family 0x41 where the key table moves or grows.
constexpr int kFirstVersionAtBase24 = 3;
constexpr int kFirstVersionWithEightPairs = 4;

constexpr int kSixteenContacts = 16;

constexpr int kLedValueBeforeWrites = 15;

constexpr int32_t kFullByte = 0xFF;

bool HasTwoOrThreeContacts(const DeviceProfile& profile) { return profile.contacts == 2 || profile.contacts == 3; }

// Any bit in repeatMask turns repeat on for the whole device. The seconds keep only their low four
// bits, so 20 is stored as 4; zero or negative seconds add nothing, while stackClearSet still sets
// its own flag.
int32_t OptionFlags(const KeyConfig& config) {
  int32_t flags = config.repeatMask != 0 ? kOptionRepeat : 0;
  if (config.stackClearSec > 0) flags += (config.stackClearSec & 0x0F) << kOptionStackClearShift;
  if (config.stackClearSet) flags |= kOptionStackClear;
  return flags;
}

}  // namespace

std::optional<DeviceProfile> SelectDevice(CVarnel& library, int deviceCount) {
  for (int n = 0; n < deviceCount; ++n) {
    const int usbType = library.GetUSBType(n);
    const int version = library.GetVersion(n);
    if (usbType == kFamilyThreeContacts || usbType == kFamilySixteenContacts) {
      DeviceProfile profile;
      profile.index = n;
      profile.usbType = usbType;
      profile.version = version;
      return profile;
    }
  }
  return std::nullopt;
}

bool ProbeDevice(CVarnel& library, DeviceProfile& profile, Console& console) {
  library.ResetDevice(profile.index);
  // Neither result of the two reads of address 0 is examined, so a failure here doesn't stop the
  // run.
  ReadEeprom(profile.index, kProbeAddress, library, console);
  ReadEeprom(profile.index, kProbeAddress, library, console);
  if (profile.usbType == kFamilySixteenContacts) {
    profile.contacts = kSixteenContacts;
    return true;
  }
  const int flags = ReadEeprom(profile.index, kContactFlagsAddress, library, console);
  // A failed read would give flags that look like one contact and a table
  // written for the wrong device.
  if (flags < 0) return false;
  profile.contacts = ContactsFromFlags(flags);
  return true;
}

void AdaptKeyTable(KeyConfig& config, const DeviceProfile& profile) {
  if (profile.usbType != kFamilyThreeContacts || profile.version >= kFirstVersionWithOptionFlags) return;
  auto& entries = config.entries;
  if (profile.contacts == 1) {
    // Entry 2 belongs to a contact this device lacks; older firmware reads the
    // repeat setting from it.
    entries[2].code = config.repeatMask;
    entries[2].modifier = config.repeatMask;
  } else if (HasTwoOrThreeContacts(profile)) {
    if (config.repeatMask != 0) {
      // Older two- and three-contact firmware takes repeat from the table:
      // 0xFF release codes, and entry 6's modifier as the repeat switch.
      entries[1].code = kFullByte;
      entries[3].code = kFullByte;
      entries[5].code = kFullByte;
      entries[6].modifier = kFullByte;
    } else {
      // Clears whatever modifier the arguments put in entry 6, since this firmware would take it
      // as the repeat switch.
      entries[6].modifier = 0;
    }
  }
}

// Versions compare signed, so a negative one gets the oldest layout.
KeyTableLayout SelectLayout(const DeviceProfile& profile) {
  if (profile.usbType == kFamilySixteenContacts) return {16, kMaxEntries};
  if (profile.version < kFirstVersionAtBase24) return {6, 1};
  if (profile.version < kFirstVersionWithEightPairs) return {24, 3};
  return {24, 8};
}

int WriteConfiguration(CVarnel& library, const DeviceProfile& profile, const KeyTableLayout& layout,
                       const KeyConfig& config, Console& console) {
  bool anyFailed = false;
  auto write = [&](int address, int32_t value) {
    const bool written = WriteEeprom(profile.index, address, value, library, console) == 1;
    if (!written) anyFailed = true;
    return written;
  };
  const int pairCount = std::clamp(layout.pairCount, 0, kMaxEntries);

  // The device is not read back, so the whole configuration goes out twice.
  for (int pass = 0; pass < 2; ++pass) {
    if (config.bounceMs > 0) write(kBounceAddress, config.bounceMs & kBounceMask);
    for (int j = 0; j < pairCount; ++j) {
      const KeyEntry& entry = config.entries[static_cast<size_t>(j)];
      const int address = layout.baseAddress + 2 * j;
      // A failed modifier skips its code, and either failure drops the remaining pairs of this
      // pass. The switch and flags below are still attempted.
      if (!write(address, entry.modifier) || !write(address + 1, entry.code)) break;
    }
    // Short tables stop before entry 6, so its modifier needs a write of its own. A failure here
    // ends the road at once, without the option flags or a second pass.
    if (WritesRepeatSwitch(profile) && !write(layout.baseAddress + kRepeatSwitchOffset, config.entries[6].modifier)) {
      return 1;
    }
    if (WritesOptionFlags(profile)) write(kOptionFlagsAddress, OptionFlags(config));
  }
  // A failure in the first pass still counts when the second pass succeeds.
  return anyFailed ? 1 : 0;
}

int ConfigureDevice(CVarnel& library, int deviceCount, KeyConfig& config, Console& console) {
  const std::optional<DeviceProfile> chosen = SelectDevice(library, deviceCount);
  if (!chosen) {
    PrintErr(console, "no valid device found\n");
    return 1;
  }
  DeviceProfile profile = *chosen;
  if (!ProbeDevice(library, profile, console)) return 1;
  AdaptKeyTable(config, profile);
  // The report has to follow the adaptation to show the table that will be written, and precede
  // the writes to show the previous settings.
  if (config.debug) PrintSettingsReport(library, profile, config, console);
  library.SetLED(profile.index, LED_ID_3, kLedValueBeforeWrites);
  const KeyTableLayout layout = SelectLayout(profile);
  return WriteConfiguration(library, profile, layout, config, console);
}

}  // namespace morvane
