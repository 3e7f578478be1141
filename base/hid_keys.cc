#include "base/hid_keys.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/string_format.h"

namespace morvane {
namespace {

// Keys of the keyboard usage page, in code order. The Linux names are those
// the kernel's HID driver gives the same usages; where it maps two usages to
// one input key (Keypad Clear and Clear to KEY_DELETE, say) only the first,
// most common one carries it.
constexpr HidKey kKeys[] = {
    {0x04, "a", "KEY_A", KeyGroup::kLetters},
    {0x05, "b", "KEY_B", KeyGroup::kLetters},
    {0x06, "c", "KEY_C", KeyGroup::kLetters},
    {0x07, "d", "KEY_D", KeyGroup::kLetters},
    {0x08, "e", "KEY_E", KeyGroup::kLetters},
    {0x09, "f", "KEY_F", KeyGroup::kLetters},
    {0x0A, "g", "KEY_G", KeyGroup::kLetters},
    {0x0B, "h", "KEY_H", KeyGroup::kLetters},
    {0x0C, "i", "KEY_I", KeyGroup::kLetters},
    {0x0D, "j", "KEY_J", KeyGroup::kLetters},
    {0x0E, "k", "KEY_K", KeyGroup::kLetters},
    {0x0F, "l", "KEY_L", KeyGroup::kLetters},
    {0x10, "m", "KEY_M", KeyGroup::kLetters},
    {0x11, "n", "KEY_N", KeyGroup::kLetters},
    {0x12, "o", "KEY_O", KeyGroup::kLetters},
    {0x13, "p", "KEY_P", KeyGroup::kLetters},
    {0x14, "q", "KEY_Q", KeyGroup::kLetters},
    {0x15, "r", "KEY_R", KeyGroup::kLetters},
    {0x16, "s", "KEY_S", KeyGroup::kLetters},
    {0x17, "t", "KEY_T", KeyGroup::kLetters},
    {0x18, "u", "KEY_U", KeyGroup::kLetters},
    {0x19, "v", "KEY_V", KeyGroup::kLetters},
    {0x1A, "w", "KEY_W", KeyGroup::kLetters},
    {0x1B, "x", "KEY_X", KeyGroup::kLetters},
    {0x1C, "y", "KEY_Y", KeyGroup::kLetters},
    {0x1D, "z", "KEY_Z", KeyGroup::kLetters},
    {0x1E, "digit1", "KEY_1", KeyGroup::kDigits},
    {0x1F, "digit2", "KEY_2", KeyGroup::kDigits},
    {0x20, "digit3", "KEY_3", KeyGroup::kDigits},
    {0x21, "digit4", "KEY_4", KeyGroup::kDigits},
    {0x22, "digit5", "KEY_5", KeyGroup::kDigits},
    {0x23, "digit6", "KEY_6", KeyGroup::kDigits},
    {0x24, "digit7", "KEY_7", KeyGroup::kDigits},
    {0x25, "digit8", "KEY_8", KeyGroup::kDigits},
    {0x26, "digit9", "KEY_9", KeyGroup::kDigits},
    {0x27, "digit0", "KEY_0", KeyGroup::kDigits},
    {0x28, "enter", "KEY_ENTER", KeyGroup::kEditing},
    {0x29, "esc", "KEY_ESC", KeyGroup::kEditing},
    {0x2A, "backspace", "KEY_BACKSPACE", KeyGroup::kEditing},
    {0x2B, "tab", "KEY_TAB", KeyGroup::kEditing},
    {0x2C, "space", "KEY_SPACE", KeyGroup::kEditing},
    {0x2D, "minus", "KEY_MINUS", KeyGroup::kPunctuation},
    {0x2E, "equal", "KEY_EQUAL", KeyGroup::kPunctuation},
    {0x2F, "leftbracket", "KEY_LEFTBRACE", KeyGroup::kPunctuation},
    {0x30, "rightbracket", "KEY_RIGHTBRACE", KeyGroup::kPunctuation},
    {0x31, "backslash", "KEY_BACKSLASH", KeyGroup::kPunctuation},
    {0x32, "nonushash", nullptr, KeyGroup::kPunctuation},
    {0x33, "semicolon", "KEY_SEMICOLON", KeyGroup::kPunctuation},
    {0x34, "apostrophe", "KEY_APOSTROPHE", KeyGroup::kPunctuation},
    {0x35, "grave", "KEY_GRAVE", KeyGroup::kPunctuation},
    {0x36, "comma", "KEY_COMMA", KeyGroup::kPunctuation},
    {0x37, "dot", "KEY_DOT", KeyGroup::kPunctuation},
    {0x38, "slash", "KEY_SLASH", KeyGroup::kPunctuation},
    {0x39, "capslock", "KEY_CAPSLOCK", KeyGroup::kLocks},
    {0x3A, "f1", "KEY_F1", KeyGroup::kFunction},
    {0x3B, "f2", "KEY_F2", KeyGroup::kFunction},
    {0x3C, "f3", "KEY_F3", KeyGroup::kFunction},
    {0x3D, "f4", "KEY_F4", KeyGroup::kFunction},
    {0x3E, "f5", "KEY_F5", KeyGroup::kFunction},
    {0x3F, "f6", "KEY_F6", KeyGroup::kFunction},
    {0x40, "f7", "KEY_F7", KeyGroup::kFunction},
    {0x41, "f8", "KEY_F8", KeyGroup::kFunction},
    {0x42, "f9", "KEY_F9", KeyGroup::kFunction},
    {0x43, "f10", "KEY_F10", KeyGroup::kFunction},
    {0x44, "f11", "KEY_F11", KeyGroup::kFunction},
    {0x45, "f12", "KEY_F12", KeyGroup::kFunction},
    {0x46, "printscreen", "KEY_SYSRQ", KeyGroup::kNavigation},
    {0x47, "scrolllock", "KEY_SCROLLLOCK", KeyGroup::kLocks},
    {0x48, "pause", "KEY_PAUSE", KeyGroup::kNavigation},
    {0x49, "insert", "KEY_INSERT", KeyGroup::kNavigation},
    {0x4A, "home", "KEY_HOME", KeyGroup::kNavigation},
    {0x4B, "pageup", "KEY_PAGEUP", KeyGroup::kNavigation},
    {0x4C, "delete", "KEY_DELETE", KeyGroup::kNavigation},
    {0x4D, "end", "KEY_END", KeyGroup::kNavigation},
    {0x4E, "pagedown", "KEY_PAGEDOWN", KeyGroup::kNavigation},
    {0x4F, "right", "KEY_RIGHT", KeyGroup::kNavigation},
    {0x50, "left", "KEY_LEFT", KeyGroup::kNavigation},
    {0x51, "down", "KEY_DOWN", KeyGroup::kNavigation},
    {0x52, "up", "KEY_UP", KeyGroup::kNavigation},
    {0x53, "numlock", "KEY_NUMLOCK", KeyGroup::kLocks},
    {0x54, "kpslash", "KEY_KPSLASH", KeyGroup::kKeypad},
    {0x55, "kpasterisk", "KEY_KPASTERISK", KeyGroup::kKeypad},
    {0x56, "kpminus", "KEY_KPMINUS", KeyGroup::kKeypad},
    {0x57, "kpplus", "KEY_KPPLUS", KeyGroup::kKeypad},
    {0x58, "kpenter", "KEY_KPENTER", KeyGroup::kKeypad},
    {0x59, "kp1", "KEY_KP1", KeyGroup::kKeypad},
    {0x5A, "kp2", "KEY_KP2", KeyGroup::kKeypad},
    {0x5B, "kp3", "KEY_KP3", KeyGroup::kKeypad},
    {0x5C, "kp4", "KEY_KP4", KeyGroup::kKeypad},
    {0x5D, "kp5", "KEY_KP5", KeyGroup::kKeypad},
    {0x5E, "kp6", "KEY_KP6", KeyGroup::kKeypad},
    {0x5F, "kp7", "KEY_KP7", KeyGroup::kKeypad},
    {0x60, "kp8", "KEY_KP8", KeyGroup::kKeypad},
    {0x61, "kp9", "KEY_KP9", KeyGroup::kKeypad},
    {0x62, "kp0", "KEY_KP0", KeyGroup::kKeypad},
    {0x63, "kpdot", "KEY_KPDOT", KeyGroup::kKeypad},
    {0x64, "nonusbackslash", "KEY_102ND", KeyGroup::kPunctuation},
    {0x65, "application", "KEY_COMPOSE", KeyGroup::kSystem},
    {0x66, "power", "KEY_POWER", KeyGroup::kSystem},
    {0x67, "kpequal", "KEY_KPEQUAL", KeyGroup::kKeypad},
    {0x68, "f13", "KEY_F13", KeyGroup::kFunction},
    {0x69, "f14", "KEY_F14", KeyGroup::kFunction},
    {0x6A, "f15", "KEY_F15", KeyGroup::kFunction},
    {0x6B, "f16", "KEY_F16", KeyGroup::kFunction},
    {0x6C, "f17", "KEY_F17", KeyGroup::kFunction},
    {0x6D, "f18", "KEY_F18", KeyGroup::kFunction},
    {0x6E, "f19", "KEY_F19", KeyGroup::kFunction},
    {0x6F, "f20", "KEY_F20", KeyGroup::kFunction},
    {0x70, "f21", "KEY_F21", KeyGroup::kFunction},
    {0x71, "f22", "KEY_F22", KeyGroup::kFunction},
    {0x72, "f23", "KEY_F23", KeyGroup::kFunction},
    {0x73, "f24", "KEY_F24", KeyGroup::kFunction},
    {0x74, "execute", "KEY_OPEN", KeyGroup::kSystem},
    {0x75, "help", "KEY_HELP", KeyGroup::kSystem},
    {0x76, "menu", "KEY_PROPS", KeyGroup::kSystem},
    {0x77, "select", "KEY_FRONT", KeyGroup::kSystem},
    {0x78, "stop", "KEY_STOP", KeyGroup::kSystem},
    {0x79, "again", "KEY_AGAIN", KeyGroup::kSystem},
    {0x7A, "undo", "KEY_UNDO", KeyGroup::kSystem},
    {0x7B, "cut", "KEY_CUT", KeyGroup::kSystem},
    {0x7C, "copy", "KEY_COPY", KeyGroup::kSystem},
    {0x7D, "paste", "KEY_PASTE", KeyGroup::kSystem},
    {0x7E, "find", "KEY_FIND", KeyGroup::kSystem},
    {0x7F, "mute", "KEY_MUTE", KeyGroup::kSystem},
    {0x80, "volumeup", "KEY_VOLUMEUP", KeyGroup::kSystem},
    {0x81, "volumedown", "KEY_VOLUMEDOWN", KeyGroup::kSystem},
    {0x82, "lockingcapslock", nullptr, KeyGroup::kLocks},
    {0x83, "lockingnumlock", nullptr, KeyGroup::kLocks},
    {0x84, "lockingscrolllock", nullptr, KeyGroup::kLocks},
    {0x85, "kpcomma", "KEY_KPCOMMA", KeyGroup::kKeypad},
    {0x86, "kpequalsign", nullptr, KeyGroup::kKeypad},
    {0x87, "international1", "KEY_RO", KeyGroup::kInternational},
    {0x88, "international2", "KEY_KATAKANAHIRAGANA", KeyGroup::kInternational},
    {0x89, "international3", "KEY_YEN", KeyGroup::kInternational},
    {0x8A, "international4", "KEY_HENKAN", KeyGroup::kInternational},
    {0x8B, "international5", "KEY_MUHENKAN", KeyGroup::kInternational},
    {0x8C, "international6", "KEY_KPJPCOMMA", KeyGroup::kInternational},
    {0x8D, "international7", nullptr, KeyGroup::kInternational},
    {0x8E, "international8", nullptr, KeyGroup::kInternational},
    {0x8F, "international9", nullptr, KeyGroup::kInternational},
    {0x90, "lang1", "KEY_HANGEUL", KeyGroup::kInternational},
    {0x91, "lang2", "KEY_HANJA", KeyGroup::kInternational},
    {0x92, "lang3", "KEY_KATAKANA", KeyGroup::kInternational},
    {0x93, "lang4", "KEY_HIRAGANA", KeyGroup::kInternational},
    {0x94, "lang5", "KEY_ZENKAKUHANKAKU", KeyGroup::kInternational},
    {0x95, "lang6", nullptr, KeyGroup::kInternational},
    {0x96, "lang7", nullptr, KeyGroup::kInternational},
    {0x97, "lang8", nullptr, KeyGroup::kInternational},
    {0x98, "lang9", nullptr, KeyGroup::kInternational},
    {0x99, "alterase", nullptr, KeyGroup::kOther},
    {0x9A, "sysreq", nullptr, KeyGroup::kOther},
    {0x9B, "cancel", nullptr, KeyGroup::kOther},
    {0x9C, "clear", nullptr, KeyGroup::kOther},
    {0x9D, "prior", nullptr, KeyGroup::kOther},
    {0x9E, "return2", nullptr, KeyGroup::kOther},
    {0x9F, "separator", nullptr, KeyGroup::kOther},
    {0xA0, "out", nullptr, KeyGroup::kOther},
    {0xA1, "oper", nullptr, KeyGroup::kOther},
    {0xA2, "clearagain", nullptr, KeyGroup::kOther},
    {0xA3, "crsel", nullptr, KeyGroup::kOther},
    {0xA4, "exsel", nullptr, KeyGroup::kOther},
    {0xB0, "kp00", nullptr, KeyGroup::kKeypad},
    {0xB1, "kp000", nullptr, KeyGroup::kKeypad},
    {0xB2, "thousandsseparator", nullptr, KeyGroup::kOther},
    {0xB3, "decimalseparator", nullptr, KeyGroup::kOther},
    {0xB4, "currencyunit", nullptr, KeyGroup::kOther},
    {0xB5, "currencysubunit", nullptr, KeyGroup::kOther},
    {0xB6, "kpleftparen", "KEY_KPLEFTPAREN", KeyGroup::kKeypad},
    {0xB7, "kprightparen", "KEY_KPRIGHTPAREN", KeyGroup::kKeypad},
    {0xB8, "kpleftbrace", nullptr, KeyGroup::kKeypad},
    {0xB9, "kprightbrace", nullptr, KeyGroup::kKeypad},
    {0xBA, "kptab", nullptr, KeyGroup::kKeypad},
    {0xBB, "kpbackspace", nullptr, KeyGroup::kKeypad},
    {0xBC, "kpa", nullptr, KeyGroup::kKeypad},
    {0xBD, "kpb", nullptr, KeyGroup::kKeypad},
    {0xBE, "kpc", nullptr, KeyGroup::kKeypad},
    {0xBF, "kpd", nullptr, KeyGroup::kKeypad},
    {0xC0, "kpe", nullptr, KeyGroup::kKeypad},
    {0xC1, "kpf", nullptr, KeyGroup::kKeypad},
    {0xC2, "kpxor", nullptr, KeyGroup::kKeypad},
    {0xC3, "kpcaret", nullptr, KeyGroup::kKeypad},
    {0xC4, "kppercent", nullptr, KeyGroup::kKeypad},
    {0xC5, "kpless", nullptr, KeyGroup::kKeypad},
    {0xC6, "kpgreater", nullptr, KeyGroup::kKeypad},
    {0xC7, "kpampersand", nullptr, KeyGroup::kKeypad},
    {0xC8, "kpdoubleampersand", nullptr, KeyGroup::kKeypad},
    {0xC9, "kpbar", nullptr, KeyGroup::kKeypad},
    {0xCA, "kpdoublebar", nullptr, KeyGroup::kKeypad},
    {0xCB, "kpcolon", nullptr, KeyGroup::kKeypad},
    {0xCC, "kphash", nullptr, KeyGroup::kKeypad},
    {0xCD, "kpspace", nullptr, KeyGroup::kKeypad},
    {0xCE, "kpat", nullptr, KeyGroup::kKeypad},
    {0xCF, "kpexclam", nullptr, KeyGroup::kKeypad},
    {0xD0, "kpmemstore", nullptr, KeyGroup::kKeypad},
    {0xD1, "kpmemrecall", nullptr, KeyGroup::kKeypad},
    {0xD2, "kpmemclear", nullptr, KeyGroup::kKeypad},
    {0xD3, "kpmemadd", nullptr, KeyGroup::kKeypad},
    {0xD4, "kpmemsubtract", nullptr, KeyGroup::kKeypad},
    {0xD5, "kpmemmultiply", nullptr, KeyGroup::kKeypad},
    {0xD6, "kpmemdivide", nullptr, KeyGroup::kKeypad},
    {0xD7, "kpplusminus", nullptr, KeyGroup::kKeypad},
    {0xD8, "kpclear", nullptr, KeyGroup::kKeypad},
    {0xD9, "kpclearentry", nullptr, KeyGroup::kKeypad},
    {0xDA, "kpbinary", nullptr, KeyGroup::kKeypad},
    {0xDB, "kpoctal", nullptr, KeyGroup::kKeypad},
    {0xDC, "kpdecimal", nullptr, KeyGroup::kKeypad},
    {0xDD, "kphexadecimal", nullptr, KeyGroup::kKeypad},
    {0xE0, "leftctrl", "KEY_LEFTCTRL", KeyGroup::kModifiers},
    {0xE1, "leftshift", "KEY_LEFTSHIFT", KeyGroup::kModifiers},
    {0xE2, "leftalt", "KEY_LEFTALT", KeyGroup::kModifiers},
    {0xE3, "leftgui", "KEY_LEFTMETA", KeyGroup::kModifiers},
    {0xE4, "rightctrl", "KEY_RIGHTCTRL", KeyGroup::kModifiers},
    {0xE5, "rightshift", "KEY_RIGHTSHIFT", KeyGroup::kModifiers},
    {0xE6, "rightalt", "KEY_RIGHTALT", KeyGroup::kModifiers},
    {0xE7, "rightgui", "KEY_RIGHTMETA", KeyGroup::kModifiers},
};

// Spellings accepted beside a key's own name and its Linux name. Each code here has its row in
// kKeys, and a new one must too: FormatKeyList prints an alias only next to its key, so one
// without a row would be accepted by KeyCodeOfName but never listed.
constexpr KeyAlias kAliases[] = {
    {"escape", 0x29},
    {"return", 0x28},
    {"pgup", 0x4B},
    {"pgdn", 0x4E},
};

// The order in which FormatKeyList prints the groups. A group left out here would drop all its
// keys from the printed list, though their names would still be found.
constexpr KeyGroup kGroups[] = {
    KeyGroup::kLetters,   KeyGroup::kDigits,   KeyGroup::kEditing,       KeyGroup::kPunctuation,
    KeyGroup::kLocks,     KeyGroup::kFunction, KeyGroup::kNavigation,    KeyGroup::kKeypad,
    KeyGroup::kModifiers, KeyGroup::kSystem,   KeyGroup::kInternational, KeyGroup::kOther,
};

// Maps ASCII capitals only, whatever the locale, and returns other bytes unchanged, so the bytes
// of a UTF-8 character pass through as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

// Whole names are compared, not beginnings: "Key_Esc" matches "KEY_ESC", but "es" does not match
// "esc". name must not be null, so callers test linuxName first.
bool SameName(std::string_view text, const char* name) { return Lowered(text) == Lowered(name); }

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of two neighbours count one each.
size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t columns = b.size() + 1;
  // One row per prefix of a and one column per prefix of b, both counting the empty prefix: "esc"
  // against "end" takes 4 by 4 cells. Cell i, j will hold the distance between the first i
  // characters of a and the first j of b.
  std::vector<size_t> d((a.size() + 1) * columns);
  auto at = [&](size_t i, size_t j) -> size_t& { return d[i * columns + j]; };
  // Against an empty prefix the distance is the other prefix's length, as each character has to be
  // deleted or inserted. The loops below start from these two edges.
  for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three neighbours stand for deleting a's character, inserting b's, and keeping or
      // replacing it at cost 0 or 1. Going row by row, all three are filled in before they are
      // read.
      size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      // A swap reaches back over two characters on both sides. For "etner" against "enter", cell
      // 3, 3 sees "tn" facing "nt" and takes cell 1, 1 plus one, so the distance is 1 where
      // replacements alone would give 2. The tests on i and j come first because they keep the
      // indexes i - 2 and j - 2 from going below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, at(i - 2, j - 2) + 1);
      at(i, j) = best;
    }
  }
  return at(a.size(), b.size());
}

// Longest typed text, in bytes, for which ClosestKeyName allows a single edit instead of two. With
// two, short texts would match nearly at random: "up" is two edits from "a".
constexpr size_t kShortName = 4;

}  // namespace

// This span and the two below refer to tables that live as long as the program, so callers may
// keep them.
std::span<const HidKey> HidKeys() { return kKeys; }

std::span<const KeyAlias> KeyAliases() { return kAliases; }

std::span<const KeyGroup> KeyGroups() { return kGroups; }

// Has no default case, so that compilers which check switches over enums can point out a group
// without a title. The empty string at the end is for a value outside the cases.
const char* KeyGroupTitle(KeyGroup group) {
  switch (group) {
    case KeyGroup::kLetters:
      return "Letters";
    case KeyGroup::kDigits:
      return "Digits (the row above the letters)";
    case KeyGroup::kEditing:
      return "Enter, Escape, Backspace, Tab, Space";
    case KeyGroup::kPunctuation:
      return "Punctuation (US layout)";
    case KeyGroup::kLocks:
      return "Lock keys";
    case KeyGroup::kFunction:
      return "Function keys";
    case KeyGroup::kNavigation:
      return "Navigation and editing";
    case KeyGroup::kKeypad:
      return "Keypad";
    case KeyGroup::kModifiers:
      return "Modifier keys";
    case KeyGroup::kSystem:
      return "System and media";
    case KeyGroup::kInternational:
      return "International and language";
    case KeyGroup::kOther:
      return "Other keys";
  }
  return "";
}

// Tries each row's own name and Linux name in code order, then the aliases, and returns the first
// match. "KEY_1" and "digit1" both give 0x1E, and "PgDn" gives 0x4E through its alias. Numbers are
// not read here: "0x1E", like an empty text, matches no row and gives nullopt.
std::optional<int32_t> KeyCodeOfName(std::string_view name) {
  for (const HidKey& key : kKeys) {
    if (SameName(name, key.name) || (key.linuxName != nullptr && SameName(name, key.linuxName))) return key.code;
  }
  for (const KeyAlias& alias : kAliases) {
    if (SameName(name, alias.alias)) return alias.code;
  }
  return std::nullopt;
}

// Gives the table's own name, not a Linux name or alias: 0x28 is "enter", though "return" finds
// the same code. KeyCodeOfName turns the result back into the same code. Codes in the table's
// gaps, such as 0xA5 to 0xAF, and negative or larger ones give nullopt.
std::optional<std::string> KeyNameOfCode(int32_t code) {
  for (const HidKey& key : kKeys) {
    if (key.code == code) return std::string(key.name);
  }
  return std::nullopt;
}

std::string HidUsageName(int32_t code) {
  if (const std::optional<std::string> name = KeyNameOfCode(code)) return *name;
  return Format("0x%02x", static_cast<unsigned>(code));
}

// Measures the typed text against every name, Linux name and alias, and keeps the nearest one
// within the allowed number of edits. "entr" has 4 characters and may differ by one edit, which is
// enough for "enter"; a text with nothing near enough gives nullopt.
std::optional<std::string> ClosestKeyName(std::string_view text) {
  const std::string typed = Lowered(text);
  const size_t allowed = typed.size() <= kShortName ? 1 : 2;
  std::optional<std::string> closest;
  // Starting one above the limit lets a single strict comparison do two jobs: it turns down names
  // that are too far away, and at equal distance it keeps the earlier one. For "f25" the limit is
  // 1, so this starts at 2; "f2" gets in at distance 1, and "f5" and "f15", just as near, do not
  // replace it.
  size_t closestDistance = allowed + 1;
  auto consider = [&](const char* name) {
    const size_t distance = EditDistance(typed, Lowered(name));
    if (distance < closestDistance) {
      closestDistance = distance;
      // Keeps the table's spelling, not the lowered copy that was compared: "key_entre" suggests
      // "KEY_ENTER".
      closest = name;
    }
  };
  for (const HidKey& key : kKeys) {
    consider(key.name);
    if (key.linuxName != nullptr) consider(key.linuxName);
  }
  for (const KeyAlias& alias : kAliases) consider(alias.alias);
  return closest;
}

namespace {

// word: lowercase.
bool AnyNameHolds(const HidKey& key, const std::string& word) {
  const auto holds = [&word](const char* name) { return Lowered(name).find(word) != std::string::npos; };
  if (holds(key.name) || (key.linuxName != nullptr && holds(key.linuxName))) return true;
  return std::any_of(std::begin(kAliases), std::end(kAliases),
                     [&](const KeyAlias& alias) { return alias.code == key.code && holds(alias.alias); });
}

// One line of the key list: name, code in decimal and hexadecimal, the other
// names, and what it types on layout when one is known.
std::string KeyLine(const HidKey& key, const KeyboardLayout* layout) {
  std::string others = key.linuxName != nullptr ? key.linuxName : "";
  for (const KeyAlias& alias : kAliases) {
    if (alias.code != key.code) continue;
    if (!others.empty()) others += ' ';
    others += alias.alias;
  }
  char line[128];
  std::snprintf(line, sizeof line, "  %-19s %3d  0x%02x%s%s", key.name, static_cast<int>(key.code),
                static_cast<unsigned>(key.code), others.empty() ? "" : "  ", others.c_str());
  std::string text = line;
  if (layout != nullptr) {
    const auto typed = layout->typed.find(key.code);
    if (typed != layout->typed.end()) text += "  types " + typed->second;
  }
  return text + "\n";
}

bool TypesWord(const HidKey& key, const KeyboardLayout* layout, std::string_view word) {
  if (layout == nullptr || word.empty()) return false;
  const auto typed = layout->typed.find(key.code);
  return typed != layout->typed.end() && typed->second == word;
}

// A whole word in decimal ("40") or 0x-prefixed hexadecimal ("0x28") as a
// key code; nothing for anything else.
std::optional<int32_t> CodeOfWord(const std::string& word) {
  const bool hex = word.size() > 2 && word[0] == '0' && word[1] == 'x';
  const std::string digits = hex ? word.substr(2) : word;
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int32_t code = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    code = code * (hex ? 16 : 10) + digit;
  }
  return code;
}

}  // namespace

std::string FormatKeyList(std::string_view containing, const KeyboardLayout* layout) {
  if (layout != nullptr && layout->name.empty()) layout = nullptr;
  const std::string word = Lowered(containing);
  const auto holds = [&](const HidKey& key) {
    return word.empty() || AnyNameHolds(key, word) || TypesWord(key, layout, containing);
  };
  // A code is looked up only when no key holds the word: "1" keeps finding
  // digit1, f1 and the like, "40" and "0x28" find enter.
  const bool anyHolds = std::any_of(std::begin(kKeys), std::end(kKeys), holds);
  const std::optional<int32_t> code = anyHolds ? std::nullopt : CodeOfWord(word);
  const auto passes = [&](const HidKey& key) { return code ? key.code == *code : holds(key); };
  std::string text;
  for (const KeyGroup group : kGroups) {
    std::string lines;
    for (const HidKey& key : kKeys) {
      if (key.group == group && passes(key)) lines += KeyLine(key, layout);
    }
    if (lines.empty()) continue;
    if (!text.empty()) text += '\n';
    text += KeyGroupTitle(group);
    text += ":\n";
    text += lines;
  }
  if (layout != nullptr && !text.empty()) text = LayoutLine(*layout) + "\n\n" + text;
  return text;
}

}  // namespace morvane
