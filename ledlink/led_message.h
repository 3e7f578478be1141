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

// Packs the configuration: the form (19, 35 or 101 bytes) follows from
// entryCount; every value goes out as its low 8 bits.
LedMessage BuildLedMessage(const KeyConfig& config);

}  // namespace morvane

#endif  // MORVANE_LEDLINK_LED_MESSAGE_H_
