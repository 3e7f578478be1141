#include "keycheck/contact_reading.h"

#include <algorithm>

namespace morvane {
namespace {

bool Holds(const std::vector<int32_t>& keys, int32_t usage) {
  return std::find(keys.begin(), keys.end(), usage) != keys.end();
}

// A typed key's keys: its modifiers' usages, then the key.
std::vector<int32_t> TypedKeys(const KeyEvent& event) { return KeysOfReport(event.modifiers, event.usage); }

bool SameTypedKey(const ContactReading& reading, const KeyEvent& event) {
  return reading.closing == TypedKeys(event) && reading.unnamed == event.bytes;
}

std::optional<ContactReading> ReadTyped(ContactReader& reader, const KeyEvent& event) {
  if (reader.typedPending && SameTypedKey(reader.reading, event) &&
      event.timeMs - reader.lastTypedMs < kTypedRepeatMs) {
    reader.reading.repeated = true;
    reader.lastTypedMs = event.timeMs;
    return std::nullopt;
  }
  std::optional<ContactReading> whole;
  if (reader.typedPending) whole = reader.reading;
  reader.reading = ContactReading{};
  reader.reading.closing = TypedKeys(event);
  reader.reading.unnamed = event.bytes;
  reader.reading.typed = event.typed;
  reader.reading.releaseSeen = false;
  reader.reading.keyboard = event.keyboard;
  reader.reading.timeMs = event.timeMs;
  reader.typedPending = true;
  reader.lastTypedMs = event.timeMs;
  return whole;
}

}  // namespace

std::optional<ContactReading> ReadKey(ContactReader& reader, const KeyEvent& event) {
  if (event.motion == KeyMotion::kTyped) return ReadTyped(reader, event);
  switch (event.motion) {
    case KeyMotion::kDown:
      if (Holds(reader.held, event.usage)) return std::nullopt;
      if (reader.held.empty()) {
        reader.reading = ContactReading{};
        reader.opening = false;
        reader.reading.keyboard = event.keyboard;
        reader.reading.timeMs = event.timeMs;
      }
      reader.held.push_back(event.usage);
      // The release entry's report holds what is down once its keys are:
      // a modifier both reports share stays down.
      if (reader.opening) {
        reader.reading.opening = reader.held;
      } else {
        reader.reading.closing.push_back(event.usage);
      }
      return std::nullopt;
    case KeyMotion::kRepeat:
      if (Holds(reader.held, event.usage)) reader.reading.repeated = true;
      return std::nullopt;
    case KeyMotion::kUp:
      if (!Holds(reader.held, event.usage)) return std::nullopt;
      if (!reader.opening) reader.reading.heldMs = event.timeMs - reader.reading.timeMs;
      reader.opening = true;
      std::erase(reader.held, event.usage);
      if (!reader.held.empty()) return std::nullopt;
      reader.opening = false;
      return reader.reading;
    case KeyMotion::kTyped:
      break;
  }
  return std::nullopt;
}

std::optional<ContactReading> FinishTypedKey(ContactReader& reader, uint64_t nowMs) {
  if (!reader.typedPending || nowMs - reader.lastTypedMs < kTypedRepeatMs) return std::nullopt;
  reader.typedPending = false;
  return reader.reading;
}

std::optional<uint64_t> TypedKeyWholeAtMs(const ContactReader& reader) {
  if (!reader.typedPending) return std::nullopt;
  return reader.lastTypedMs + kTypedRepeatMs;
}

bool ContactUnderway(const ContactReader& reader) { return !reader.held.empty() || reader.typedPending; }

}  // namespace morvane
