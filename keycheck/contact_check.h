// What the pairs ask of a contact, and the line that says what it sent
// against that, in the words of the lines before the signal: keys by
// their names ("b"), modifiers in words ("left Ctrl").
#ifndef MORVANE_KEYCHECK_CONTACT_CHECK_H_
#define MORVANE_KEYCHECK_CONTACT_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/key_config.h"
#include "keycheck/contact_reading.h"

namespace morvane {

// What contact k is to send, as the device holds its entries (every value
// cut to its low byte): the keys of its press entry, modifiers first, those
// of its release entry (empty for nothing), and whether it repeats.
struct ContactAsked {
  std::vector<int32_t> closing;
  std::vector<int32_t> opening;
  bool repeats = false;
};

// The contacts the pairs give: entries 2k and 2k+1 are contact k's.
int ContactsOfPairs(const KeyConfig& config);

// REQUIRES: 0 <= contact < ContactsOfPairs(config).
ContactAsked AskedOfContact(const KeyConfig& config, int contact);

// Keys in words: "b with left Ctrl", "a and b", "left Shift alone",
// "nothing"; a usage without a name as its code (0x..).
std::string KeysInWords(const std::vector<int32_t>& keys);

// A contact held at least this long with a repeating key shows the repeat
// (autorepeat starts 250 to 600 ms after the key went down).
inline constexpr uint64_t kRepeatShownMs = 1000;

// Whether a terminal, which gets the keys typed, can show a contact's
// closing at all: a key of its own that it types (no modifier alone, no
// F13 to F24, no media key).
bool TerminalShows(const std::vector<int32_t>& keys);

struct ContactVerdict {
  bool matched = false;
  // Seen only in part, and nothing seen differed: a terminal that cannot
  // show the opening or the repeat. Counts as matched.
  bool partlySeen = false;
  // "contact 1 closes: b, asked b with left Ctrl; opens: nothing; no repeat"
  std::string line;
};

// The line of contact against what the pairs ask. From a terminal, sides of
// modifiers are not told apart and what it cannot see is "not seen here".
ContactVerdict CheckContact(int contact, const ContactAsked& asked, const ContactReading& reading);

// Without pairs: what a contact sent, "closes: a; opens: nothing; no repeat".
std::string DescribeContact(const ContactReading& reading);

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_CONTACT_CHECK_H_
