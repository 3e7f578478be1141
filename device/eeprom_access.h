// The tool's two wrappers for single bytes of a device's configuration
// memory. Neither retries: callers decide what a failure means.
#ifndef MORVANE_DEVICE_EEPROM_ACCESS_H_
#define MORVANE_DEVICE_EEPROM_ACCESS_H_

#include "base/console.h"
#include "device/varnel.h"

namespace morvane {

// Reads one byte of device n. Returns the library's result unchanged: the
// byte, or a negative value after writing "Read error" (no line end) to
// standard error.
int ReadEeprom(int n, int address, CVarnel& library, Console& console);

// Writes the low 8 bits of value to one byte of device n (so no value can
// turn into the library's read request, -1). Returns 1 on success, or 0
// after writing "Write error" (no line end) to standard error.
int WriteEeprom(int n, int address, int value, CVarnel& library, Console& console);

}  // namespace morvane

#endif  // MORVANE_DEVICE_EEPROM_ACCESS_H_
