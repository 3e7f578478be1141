// The byte message of the keyboard-LED road. The key device decodes exactly
// these bytes: the layout is fixed.
#ifndef MORVANE_LEDLINK_LED_MESSAGE_H_
#define MORVANE_LEDLINK_LED_MESSAGE_H_

#include <array>
#include <cstdint>

#include "base/key_config.h"

namespace morvane {

inline constexpr int kLedMessageStart = 0x40;  // '@' marks the start

struct LedMessage {
  std::array<uint8_t, 128> bytes{};
  int length = 0;  // 19, 35 or 101
};

// The lengths of the three forms. After the start pattern the key device
// counts Scroll Lock changes, whoever makes them; once the indicators stay
// all off, 4 x L + 1 of them are a complete message of L bytes.
inline constexpr int kLedMessageLengths[] = {19, 35, 101};

// The length of the message that this many Scroll Lock changes after the
// start pattern complete (77, 141, 405 changes: 19, 35, 101 bytes); 0 when
// they complete none.
constexpr int MessageLengthOfScrollChanges(int scrollChanges) {
  for (const int length : kLedMessageLengths) {
    if (scrollChanges == 4 * length + 1) return length;
  }
  return 0;
}

// Packs the configuration: the form (19, 35 or 101 bytes) follows from
// entryCount; every value goes out as its low 8 bits.
LedMessage BuildLedMessage(const KeyConfig& config);

}  // namespace morvane

#endif  // MORVANE_LEDLINK_LED_MESSAGE_H_
