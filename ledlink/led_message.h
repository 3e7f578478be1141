// The byte message of the keyboard-LED road. The key device decodes exactly
// these bytes: the layout is fixed.
#ifndef MORVANE_LEDLINK_LED_MESSAGE_H_
#define MORVANE_LEDLINK_LED_MESSAGE_H_

#include <array>
#include <cstdint>

#include "base/key_config.h"

namespace morvane {

inline constexpr int kLedMessageStart = 0x40;  // '@' marks the start

// Every value goes out as one byte: its low 8 bits.
constexpr uint8_t Low8(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu); }

// The bounce byte the device falls back to when no bounce time above 0 was
// given.
inline constexpr uint8_t kDefaultBounceByte = 10;

// The message's bounce byte for a bounce time given in ms (0 or less: none).
constexpr uint8_t BounceByteOf(int32_t bounceMs) { return bounceMs > 0 ? Low8(bounceMs) : kDefaultBounceByte; }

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

// The form, 19, 35 or 101 bytes, that a configuration of entryCount entries
// takes.
constexpr int LedMessageLengthOf(int entryCount) { return entryCount > 16 ? 101 : entryCount > 8 ? 35 : 19; }

// The longest LED signal the tool sends: one hour. A signal that cannot end
// in any useful time cannot be stopped in any useful time either (the
// clean-up holds each of its changes for two step times).
inline constexpr int64_t kLongestLedSignalMs = 3'600'000;

// The largest step time whose signal of length bytes lasts no longer than
// kLongestLedSignalMs: 2 steps of start pattern and 8 a byte, with the
// clearing's 120 ms and the closing step's 2 ms (23375 ms for 19 bytes,
// 12765 ms for 35, 4444 ms for 101).
constexpr int MaxLedStepMs(int length) {
  return static_cast<int>((kLongestLedSignalMs - 120 - 2) / (2 + 8 * int64_t{length}));
}

// The smallest step time the tool sends: the smallest from which a USB
// keyboard driven by the kernel's usbhid received every message of both the
// 19- and the 101-byte form exactly (scripts/stages/58-vm-step-floor.sh,
// CONTRIBUTING.md's performance section). Faster signals were not shown to
// reach any keyboard whole.
inline constexpr int32_t kSmallestLedStepMs = 1;

// The largest step time every form allows: the longest form's.
inline constexpr int kMaxLedStepMs = MaxLedStepMs(kLedMessageLengths[2]);

// Packs the configuration: the form (19, 35 or 101 bytes) follows from
// entryCount; every value goes out as its low 8 bits.
LedMessage BuildLedMessage(const KeyConfig& config);

}  // namespace morvane

#endif  // MORVANE_LEDLINK_LED_MESSAGE_H_
