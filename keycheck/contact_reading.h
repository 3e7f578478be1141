// Reads contacts from the keys that arrive. A contact of the key device
// sends its press entry's report when it closes and its release entry's
// when it opens; the computer sees the report's keys go down (modifiers
// first), the first of them go up when the contact opens, and the release
// entry's keys, if any, go down then; a contact ends when every key is up
// again. From a terminal each typed key is one closing, and the same key
// again soon after is its repeat (a key typed twice quickly cannot be told
// from one held).
#ifndef MORVANE_KEYCHECK_CONTACT_READING_H_
#define MORVANE_KEYCHECK_CONTACT_READING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keycheck/key_event.h"

namespace morvane {

// What one contact sent, as far as the source shows it.
struct ContactReading {
  // The keys held when it closed (modifiers among them), in the order they
  // went down.
  std::vector<int32_t> closing;
  // The keys that went down as it opened; empty when the closing keys only
  // went up.
  std::vector<int32_t> opening;
  // False from a terminal: the opening was not seen.
  bool releaseSeen = true;
  bool repeated = false;
  // From the first key down to the first key up; 0 from a terminal.
  uint64_t heldMs = 0;
  // Bytes a terminal sent that name no key.
  std::string unnamed;
  // What a terminal read for the closing key, where the computer's layout
  // types it otherwise than a US layout (KeyEvent::typed).
  std::string typed;
  std::string keyboard;
  uint64_t timeMs = 0;  // when it closed
};

// The same key typed again within this time is taken for its repeat: a
// terminal's autorepeat starts 250 to 600 ms after the key went down.
inline constexpr uint64_t kTypedRepeatMs = 700;

// The reader's state between keys; starts empty.
struct ContactReader {
  std::vector<int32_t> held;  // keys down now
  bool opening = false;       // a key of the contact went up
  ContactReading reading;     // the contact being read
  bool typedPending = false;  // reading holds a typed key that may still repeat
  uint64_t lastTypedMs = 0;
};

// Takes the next key. Returns a contact once it is whole: every key up
// again; for typed keys, once a different key arrives (the one before is
// returned, the new one waits for its repeats). A key going up or repeating
// that was not seen going down is ignored.
std::optional<ContactReading> ReadKey(ContactReader& reader, const KeyEvent& event);

// A typed key that has not come again for kTypedRepeatMs at nowMs is whole:
// returns it. Nothing otherwise.
std::optional<ContactReading> FinishTypedKey(ContactReader& reader, uint64_t nowMs);

// When a waiting typed key is whole (FinishTypedKey); nothing when none
// waits.
std::optional<uint64_t> TypedKeyWholeAtMs(const ContactReader& reader);

// Whether a contact has begun and is not yet whole.
bool ContactUnderway(const ContactReader& reader);

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_CONTACT_READING_H_
