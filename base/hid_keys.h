// The one table of key names: every key of the HID keyboard usage page
// (0x07) from 0x04 to 0xE7 that a keyboard can send, with the name the
// command line, morvane --keys, morvane-sim --show and the manual use, and
// the Linux input name of the same key where Linux has one of its own.
#ifndef MORVANE_BASE_HID_KEYS_H_
#define MORVANE_BASE_HID_KEYS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/keyboard_layout.h"

namespace morvane {

// The groups of morvane --keys and of the manual's table, in their order.
enum class KeyGroup {
  kLetters,
  kDigits,
  kEditing,
  kPunctuation,
  kLocks,
  kFunction,
  kNavigation,
  kKeypad,
  kModifiers,
  kSystem,
  kInternational,
  kOther,
};

struct HidKey {
  int32_t code;
  // Lowercase; begins with a letter, so that it can never be read as a
  // number.
  const char* name;
  // The Linux input name (KEY_ENTER), or null when Linux maps no key of its
  // own to this usage.
  const char* linuxName;
  KeyGroup group;
};

// Every named key, in code order.
std::span<const HidKey> HidKeys();

// The group's heading, e.g. "Letters".
const char* KeyGroupTitle(KeyGroup group);

// The groups, in the order they are listed.
std::span<const KeyGroup> KeyGroups();

// Other names a key answers to besides its name and Linux name ("escape",
// "return"); each names exactly one key.
struct KeyAlias {
  const char* alias;
  int32_t code;
};
std::span<const KeyAlias> KeyAliases();

// The code a key name stands for, case-insensitive: the key's name, its
// Linux name, or another alias. Nothing for any other text.
std::optional<int32_t> KeyCodeOfName(std::string_view name);

// The key's name ("enter") for a code in the table, else nothing.
std::optional<std::string> KeyNameOfCode(int32_t code);

// The key's name as the command line takes it (a, digit1, enter, f5,
// kpplus, ...); any value without a name as 0x followed by at least two
// lowercase hexadecimal digits (0x00, 0xa5, 0x100).
std::string HidUsageName(int32_t code);

// The name, Linux name or alias closest to text (case-insensitive edit
// distance, insertions, deletions, substitutions and swaps of neighbours
// counted as one each), when it is close enough to be a likely typing slip:
// one edit for texts of up to four characters, two for longer ones. Ties go
// to the name listed first. Nothing when no name is that close.
std::optional<std::string> ClosestKeyName(std::string_view text);

// The text of morvane --keys: per group a heading line, then one line per
// key with its name, its code in decimal and hexadecimal, and its other
// names. With containing (morvane --keys WORD), only the keys one of whose
// names holds it, in any case, under the headings of their groups; empty
// when no name holds it. With a known layout, a first line names it, each
// key's line ends with what it types there ("types y"), and containing also
// finds the keys that type exactly it there. A containing that no key holds
// but that is a code in decimal or 0x-prefixed hexadecimal (40, 0x28) lists
// the key of that code.
std::string FormatKeyList(std::string_view containing = {}, const KeyboardLayout* layout = nullptr);

}  // namespace morvane

#endif  // MORVANE_BASE_HID_KEYS_H_
