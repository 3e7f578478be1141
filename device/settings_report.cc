#include "device/settings_report.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/modifier_letters.h"
#include "device/eeprom_access.h"

namespace morvane {
namespace {

constexpr int kBounceAddress = 5;
// The report always shows the first three pairs of a table at address 24,
// whatever layout the device really has.
constexpr int kFirstPairAddress = 24;
constexpr int kLastPairAddress = 28;

// "%02x" prints the whole 32-bit value taken as unsigned.
unsigned Hex(int32_t value) { return static_cast<unsigned>(value); }

}  // namespace

void PrintSettingsReport(CVarnel& library, const DeviceProfile& profile, const KeyConfig& config, Console& console) {
  PrintOut(console, "Configure device %d (type=%02x, version=%d, contacts=%d) ", profile.index, Hex(profile.usbType),
           profile.version, profile.contacts);
  const int shown = std::clamp(config.entryCount, 0, kMaxEntries);
  for (int k = 0; k < shown; ++k) {
    const KeyEntry& entry = config.entries[static_cast<size_t>(k)];
    PrintOut(console, " %02x %02x,", Hex(entry.modifier), Hex(entry.code));
  }
  PrintOut(console, " repeat=%d", config.repeatMask);
  if (config.bounceMs > 0) PrintOut(console, ", bounce=%d", config.bounceMs);
  PrintOut(console, "\nPrevious settings are:\n");

  PrintOut(console, "Bounce time = %d ms\n", ReadEeprom(profile.index, kBounceAddress, library, console));
  for (int address = kFirstPairAddress; address <= kLastPairAddress; address += 2) {
    const int modifier = ReadEeprom(profile.index, address, library, console);
    const int code = ReadEeprom(profile.index, address + 1, library, console);
    if (code == 0) break;  // an empty slot ends the table
    PrintOut(console, "%d: code=0x%02x modifier=%s\n", address - kFirstPairAddress, Hex(code),
             ModifierLetters(modifier).c_str());
  }
  PrintOut(console, "\n");
}

}  // namespace morvane
