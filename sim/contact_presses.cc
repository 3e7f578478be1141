#include "sim/contact_presses.h"

#include <cstddef>

#include "ledlink/led_message.h"
#include "sim/led_receiver.h"

namespace morvane {
namespace {

// Entries first..last from offset on, modifier before code: the inverse of
// the message's packing.
void TakeEntries(const std::vector<uint8_t>& bytes, int first, int last, int offset, KeyConfig& config) {
  for (int i = first; i <= last; ++i) {
    const auto at = static_cast<size_t>(offset) + 2 * static_cast<size_t>(i - first);
    KeyEntry& entry = config.entries[static_cast<size_t>(i)];
    entry.modifier = bytes[at];
    entry.code = bytes[at + 1];
  }
}

void TakeRepeats(const std::vector<uint8_t>& bytes, size_t at, int firstContact, KeyConfig& config) {
  config.repeatMask |= static_cast<int32_t>(uint32_t{bytes[at]} << firstContact);
}

// A report's keys, modifiers first.
std::vector<int32_t> ReportKeys(const KeyEntry& entry) { return KeysOfReport(entry.modifier, entry.code); }

void Add(std::vector<KeyEvent>& events, KeyMotion motion, int32_t usage, uint64_t timeMs) {
  KeyEvent event;
  event.motion = motion;
  event.usage = usage;
  event.keyboard = kSimulatedKeyboard;
  event.timeMs = timeMs;
  events.push_back(event);
}

void Down(std::vector<KeyEvent>& events, const std::vector<int32_t>& keys, uint64_t timeMs) {
  for (const int32_t key : keys) Add(events, KeyMotion::kDown, key, timeMs);
}

// The key first, then the modifiers, as a keyboard's report of nothing
// lets them go.
void Up(std::vector<KeyEvent>& events, const std::vector<int32_t>& keys, uint64_t timeMs) {
  for (size_t i = keys.size(); i-- > 0;) Add(events, KeyMotion::kUp, keys[i], timeMs);
}

constexpr uint64_t kContactEveryMs = 2000;
constexpr uint64_t kContactHeldMs = 1200;
constexpr uint64_t kTapMs = 30;
constexpr uint64_t kRepeatDelayMs = 500;
constexpr uint64_t kRepeatEveryMs = 100;

}  // namespace

KeyConfig HeldConfiguration(const SimulatedHostState& host) {
  KeyConfig config;
  config.entries[8].code = 0;
  const LedReception reception = DecodeLedTimeline(host.timeline, LevelsBeforeTimeline(host));
  const int length = HeldMessageLength(reception);
  if (length == 0 || reception.bytes.size() < static_cast<size_t>(length)) return config;
  config.bounceMs = reception.bytes[1];
  TakeEntries(reception.bytes, 0, 7, 2, config);
  TakeRepeats(reception.bytes, 18, 0, config);
  config.entryCount = 16;
  if (length > 19) {
    TakeEntries(reception.bytes, 8, 15, 19, config);
    config.entryCount = 32;
  }
  if (length > 35) {
    TakeRepeats(reception.bytes, 35, 8, config);
    TakeEntries(reception.bytes, 16, 31, 36, config);
    TakeRepeats(reception.bytes, 68, 16, config);
    TakeEntries(reception.bytes, 32, 47, 69, config);
    config.entryCount = kMaxEntries;
  }
  return config;
}

std::vector<KeyEvent> PressContacts(const KeyConfig& device, const std::vector<int>& contacts) {
  std::vector<KeyEvent> events;
  uint64_t startMs = kContactEveryMs;
  for (const int contact : contacts) {
    if (contact < 0 || contact >= kMaxEntries / 2) continue;
    const std::vector<int32_t> press = ReportKeys(device.entries[2 * static_cast<size_t>(contact)]);
    const std::vector<int32_t> release = ReportKeys(device.entries[2 * static_cast<size_t>(contact) + 1]);
    const uint64_t openMs = startMs + kContactHeldMs;
    Down(events, press, startMs);
    if (((static_cast<uint32_t>(device.repeatMask) >> contact) & 1u) != 0) {
      // Held while closed: the key comes again at the keyboard's rate.
      if (!press.empty()) {
        for (uint64_t at = startMs + kRepeatDelayMs; at < openMs; at += kRepeatEveryMs) {
          Add(events, KeyMotion::kRepeat, press.back(), at);
        }
      }
      Up(events, press, openMs);
    } else {
      Up(events, press, startMs + kTapMs);
    }
    Down(events, release, openMs);
    Up(events, release, openMs + kTapMs);
    startMs += kContactEveryMs;
  }
  return events;
}

}  // namespace morvane
