#include "device/eeprom_access.h"

namespace morvane {
namespace {

// AccessEEPROM reads instead of writing when handed this value.
constexpr int kReadRequest = -1;

}  // namespace

int ReadEeprom(int n, int address, CVarnel& library, Console& console) {
  const int result = library.AccessEEPROM(n, address, kReadRequest);
  if (result < 0) PrintErr(console, "Read error");
  return result;
}

int WriteEeprom(int n, int address, int value, CVarnel& library, Console& console) {
  // Each address holds one byte. Handing over only that byte also keeps a key
  // code of -1 from reaching the library as a read request.
  if (library.AccessEEPROM(n, address, value & 0xFF) < 0) {
    PrintErr(console, "Write error");
    return 0;
  }
  return 1;
}

}  // namespace morvane
