#include "device/eeprom_access.h"
namespace morvane {
int ReadEeprom(int, int, CVarnel&, Console&) { return -1; }  // TODO
int WriteEeprom(int, int, int, CVarnel&, Console&) { return 0; }  // TODO
}
