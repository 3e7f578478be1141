#include "ledlink/led_message.h"

#include <cstddef>

namespace morvane {
namespace {

// Entries first..last (inclusive) go out modifier before code from offset on.
void PutEntries(const KeyConfig& config, int first, int last, int offset, LedMessage& message) {
  for (int i = first; i <= last; ++i) {
    const KeyEntry& entry = config.entries[static_cast<size_t>(i)];
    const int position = offset + 2 * (i - first);
    const auto at = static_cast<size_t>(position);
    message.bytes[at] = Low8(entry.modifier);
    message.bytes[at + 1] = Low8(entry.code);
  }
}

// A negative mask is harmless: Low8 drops the copied sign bits, so 0xA5C33C11 shifted by 16 gives
// 0xC3.
uint8_t RepeatByte(const KeyConfig& config, int firstContact) { return Low8(config.repeatMask >> firstContact); }

}  // namespace

LedMessage BuildLedMessage(const KeyConfig& config) {
  LedMessage message;
  message.bytes[0] = static_cast<uint8_t>(kLedMessageStart);
  message.bytes[1] = BounceByteOf(config.bounceMs);
  PutEntries(config, 0, 7, 2, message);
  message.bytes[18] = RepeatByte(config, 0);
  message.length = 19;
  if (config.entryCount > 8) {
    PutEntries(config, 8, 15, 19, message);
    message.length = 35;
  }
  if (config.entryCount > 16) {
    message.bytes[35] = RepeatByte(config, 8);
    PutEntries(config, 16, 31, 36, message);
    message.bytes[68] = RepeatByte(config, 16);
    PutEntries(config, 32, 47, 69, message);
    message.length = 101;
  }
  return message;
}

}  // namespace morvane
