// The direct road: choose the first device of a supported family, learn its
// contact count, adapt the key table to it, and write the configuration into
// its configuration memory in two identical passes.
#ifndef MORVANE_DEVICE_DIRECT_CONFIGURATION_H_
#define MORVANE_DEVICE_DIRECT_CONFIGURATION_H_

#include <cstdint>
#include <optional>

#include "base/console.h"
#include "base/key_config.h"
#include "device/varnel.h"

namespace morvane {

inline constexpr int kFamilyThreeContacts = 0x41;  // 1 to 3 contacts, layout by firmware version
inline constexpr int kFamilySixteenContacts = 0x42;

// The device chosen for configuration.
struct DeviceProfile {
  int32_t index = 0;     // device index for every library operation
  int32_t usbType = 0;   // 0x41 or 0x42
  int32_t version = 0;   // firmware version; compared signed
  int32_t contacts = 0;  // 1 to 3 for 0x41, 16 for 0x42
};

// Where the key table lies in configuration memory. Entry j occupies
// baseAddress + 2j (modifier) and baseAddress + 2j + 1 (code).
struct KeyTableLayout {
  int32_t baseAddress = 0;
  int32_t pairCount = 0;
};

// The whole road. deviceCount is OpenHalvorn's result, above 0. Adapts config
// in place. Returns the run's status: 1 when no supported device is attached,
// when the contact flags cannot be read, or when any write failed; else 0.
int ConfigureDevice(CVarnel& library, int deviceCount, KeyConfig& config, Console& console);

// Queries type and version of devices 0, 1, ... and stops at the first of
// family 0x41 or 0x42. Returns nothing when no device is of those families.
std::optional<DeviceProfile> SelectDevice(CVarnel& library, int deviceCount);

// Resets the device, reads address 0 twice and fills profile.contacts.
// Returns false when the contact flags of a 0x41 device could not be read.
bool ProbeDevice(CVarnel& library, DeviceProfile& profile, Console& console);

// Changes the key table for 0x41 devices below version 7.
void AdaptKeyTable(KeyConfig& config, const DeviceProfile& profile);

KeyTableLayout SelectLayout(const DeviceProfile& profile);

// Runs the two write passes. Returns 0 when every write succeeded, 1 when
// any failed.
int WriteConfiguration(CVarnel& library, const DeviceProfile& profile, const KeyTableLayout& layout,
                       const KeyConfig& config, Console& console);

}  // namespace morvane

#endif  // MORVANE_DEVICE_DIRECT_CONFIGURATION_H_
