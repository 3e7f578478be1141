// What a key source reports: one key of some keyboard going down, coming
// again while held, or going up, as a HID keyboard usage (the codes of the
// pairs). Modifiers arrive as keys of their own (usages 0xE0 to 0xE7), but
// from a terminal, which sees neither releases nor a modifier alone: there
// a key arrives typed, with the modifiers it was typed with.
#ifndef MORVANE_KEYCHECK_KEY_EVENT_H_
#define MORVANE_KEYCHECK_KEY_EVENT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

enum class KeyMotion {
  kDown,
  kRepeat,  // the keyboard's (or the system's) autorepeat while held
  kUp,
  kTyped,  // a terminal's key: down and up at once, its release unseen
};

// The HID usages of the modifier keys: left Ctrl 0xE0 up to right GUI
// 0xE7, in the order of the modifier bits.
inline constexpr int32_t kFirstModifierUsage = 0xE0;
inline constexpr int32_t kLastModifierUsage = 0xE7;

inline constexpr bool IsModifierUsage(int32_t usage) {
  return usage >= kFirstModifierUsage && usage <= kLastModifierUsage;
}

// The keys of a keyboard report: the usages of its modifier bits (low
// byte), then its key when it is one (not 0, not a modifier already there).
inline std::vector<int32_t> KeysOfReport(int32_t modifiers, int32_t code) {
  std::vector<int32_t> keys;
  for (int bit = 0; bit < 8; ++bit) {
    if ((modifiers & (1 << bit)) != 0) keys.push_back(kFirstModifierUsage + bit);
  }
  bool listed = false;
  for (const int32_t key : keys) listed = listed || key == code;
  if (code != 0 && !listed) keys.push_back(code);
  return keys;
}

struct KeyEvent {
  KeyMotion motion = KeyMotion::kDown;
  // The HID usage; 0 when the source could not name the key (then bytes
  // holds what arrived).
  int32_t usage = 0;
  // kTyped only: the modifier bits it was typed with (c s a g C S A G from
  // bit 0 up; a terminal reports the left ones).
  int32_t modifiers = 0;
  // The bytes a terminal sent that name no key, shown as they are.
  std::string bytes;
  // kTyped only: the character a terminal read, when the computer's layout
  // made another key of it than a US layout would ("q" for the key a on a
  // French layout); empty otherwise.
  std::string typed;
  // The keyboard it came from, in the words --keyboard takes (its name as
  // the kernel or the X server gives it); empty when the source cannot tell.
  std::string keyboard;
  // On the source's clock.
  uint64_t timeMs = 0;
};

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_KEY_EVENT_H_
