// The keyboards a run could signal one by one, as `morvane keyboards` lists
// them and `--keyboard WORD` chooses among them.
#ifndef MORVANE_LEDLINK_KEYBOARD_LISTING_H_
#define MORVANE_LEDLINK_KEYBOARD_LISTING_H_

#include <string>
#include <vector>

namespace morvane {

// Which host of this run could write a keyboard's lock lights.
enum class SignalRight {
  kNone,
  kLedClass,  // its lock light files are writable: a member of the group morvane
  kEvdev,     // its event device opens for writing: root
};

// One keyboard the hosts that address keyboards one by one can reach.
struct ListedKeyboard {
  std::string input;                     // "input3": the kernel's input device
  std::string name;                      // "AT Translated Set 2 keyboard"; printable ASCII only
  std::string eventDevice;               // "/dev/input/event3"; empty when it has none
  std::vector<std::string> stablePaths;  // its links under /dev/input/by-id and by-path
  bool hasLockLights = false;            // Caps, Num and Scroll Lock all three
  SignalRight right = SignalRight::kNone;
};

// What the machine offers: the keyboards, and the hosts that address every
// keyboard at once.
struct KeyboardSurvey {
  std::vector<ListedKeyboard> keyboards;
  // Why `--keyboard` cannot choose here, or what it takes instead of the
  // host a run would have without it (an X session): one line, no line end;
  // empty when the run's host addresses keyboards one by one.
  std::string allAtOnce;
  // `--keyboard` cannot be had at all (Windows).
  bool choosingUnavailable = false;
};

// Whether the keyboard's name, input device, event device or one of its
// stable paths contains one of the words, ignoring case. No words: every
// keyboard matches.
bool KeyboardMatches(const ListedKeyboard& keyboard, const std::vector<std::string>& words);

// The keyboards of the list that match.
std::vector<ListedKeyboard> MatchingKeyboards(const std::vector<ListedKeyboard>& keyboards,
                                              const std::vector<std::string>& words);

// The word that names each keyboard of the list alone, as --keyboard takes
// it (morvane check's key device): its name when no other keyboard of the
// list has that name, else its by-path link (the USB port or bus it sits
// on), else another stable link, else its event device.
std::vector<std::string> DistinctKeyboardWords(const std::vector<ListedKeyboard>& keyboards);

// The names of the keyboards for the person: "'QEMU USB Keyboard'",
// "'A' and 'B'", "'A', 'B' and 'C'".
std::string KeyboardNames(const std::vector<ListedKeyboard>& keyboards);

}  // namespace morvane

#endif  // MORVANE_LEDLINK_KEYBOARD_LISTING_H_
