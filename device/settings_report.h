// With debug on, the direct road prints the configuration it is about to
// write and a few of the device's previous settings.
#ifndef MORVANE_DEVICE_SETTINGS_REPORT_H_
#define MORVANE_DEVICE_SETTINGS_REPORT_H_

#include "base/console.h"
#include "base/key_config.h"
#include "device/direct_configuration.h"
#include "device/varnel.h"

namespace morvane {

// Prints the report on standard output. Reads addresses 5 and 24 to 29 of
// the device (fewer when a previous code is 0); changes nothing.
void PrintSettingsReport(CVarnel& library, const DeviceProfile& profile, const KeyConfig& config, Console& console);

}  // namespace morvane

#endif  // MORVANE_DEVICE_SETTINGS_REPORT_H_
