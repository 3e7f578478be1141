// The settings of one run, as read from the command line.
#ifndef MORVANE_BASE_KEY_CONFIG_H_
#define MORVANE_BASE_KEY_CONFIG_H_

#include <array>
#include <cstdint>

namespace morvane {

// One key report. Entry 2k is sent when contact k closes, entry 2k+1 when it
// opens. Both fields hold the values exactly as read: they may be negative or
// above 255, and each consumer decides what to do with such values.
struct KeyEntry {
  int32_t modifier = 0;  // HID modifier bits: c s a g C S A G from bit 0 up
  int32_t code = 0;      // HID keyboard usage code, 0 for no key
};

// HID modifier bits, in the order of the modifier byte of a keyboard report.
enum ModifierBit : int32_t {
  kLeftCtrl = 0x01,
  kLeftShift = 0x02,
  kLeftAlt = 0x04,
  kLeftGui = 0x08,
  kRightCtrl = 0x10,
  kRightShift = 0x20,
  kRightAlt = 0x40,
  kRightGui = 0x80,
};

inline constexpr int kMaxEntries = 48;  // contacts 0 to 23, two entries each
inline constexpr int kDefaultLedStepMs = 100;

// The preset code of entry 8; it only survives where no pair was read into
// index 8.
inline constexpr int32_t kEntry8DefaultCode = 0xFF;

struct KeyConfig {
  KeyConfig() { entries[8].code = kEntry8DefaultCode; }

  std::array<KeyEntry, kMaxEntries> entries{};
  int32_t entryCount = 0;      // entries given on the command line, 0 to 48
  int32_t repeatMask = 0;      // bit k: the key of contact k repeats
  int32_t bounceMs = 0;        // 0 means not given; used only when above 0
  int32_t stackClearSec = 0;   // as read
  bool stackClearSet = false;  // an x letter was read
  int32_t ledStepMs = kDefaultLedStepMs;
  bool debug = false;
};

}  // namespace morvane

#endif  // MORVANE_BASE_KEY_CONFIG_H_
