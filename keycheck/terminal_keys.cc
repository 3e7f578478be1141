#include "keycheck/terminal_keys.h"

#include <optional>

namespace morvane {
namespace {

constexpr int32_t kCtrl = 0x01;
constexpr int32_t kShift = 0x02;
constexpr int32_t kAlt = 0x04;
constexpr int32_t kGui = 0x08;

constexpr int32_t kEnter = 0x28;
constexpr int32_t kEsc = 0x29;
constexpr int32_t kBackspace = 0x2a;
constexpr int32_t kTab = 0x2b;
constexpr int32_t kSpace = 0x2c;
constexpr int32_t kF1 = 0x3a;
constexpr int32_t kF5 = 0x3e;
constexpr int32_t kInsert = 0x49;
constexpr int32_t kHome = 0x4a;
constexpr int32_t kPageUp = 0x4b;
constexpr int32_t kDelete = 0x4c;
constexpr int32_t kEnd = 0x4d;
constexpr int32_t kPageDown = 0x4e;
constexpr int32_t kRight = 0x4f;
constexpr int32_t kLeft = 0x50;
constexpr int32_t kDown = 0x51;
constexpr int32_t kUp = 0x52;
constexpr int32_t kKeypadEnter = 0x58;

constexpr char kEscape = 0x1b;

TypedKey Key(int32_t usage, int32_t modifiers = 0) { return TypedKey{usage, modifiers, {}, {}}; }
TypedKey Unnamed(std::string bytes) { return TypedKey{0, 0, std::move(bytes), {}}; }

// The punctuation of a US layout: unshifted, shifted, usage.
constexpr struct {
  char plain;
  char shifted;
  int32_t usage;
} kPunctuation[] = {
    {'-', '_', 0x2d},  {'=', '+', 0x2e}, {'[', '{', 0x2f}, {']', '}', 0x30}, {'\\', '|', 0x31}, {';', ':', 0x33},
    {'\'', '"', 0x34}, {'`', '~', 0x35}, {',', '<', 0x36}, {'.', '>', 0x37}, {'/', '?', 0x38},
};
constexpr const char kShiftedDigits[] = "!@#$%^&*()";  // over 1 to 0

// A single byte below 0x80.
std::optional<TypedKey> AsciiKey(unsigned char c) {
  if (c >= 'a' && c <= 'z') return Key(0x04 + (c - 'a'));
  if (c >= 'A' && c <= 'Z') return Key(0x04 + (c - 'A'), kShift);
  if (c >= '1' && c <= '9') return Key(0x1e + (c - '1'));
  if (c == '0') return Key(0x27);
  for (int i = 0; i < 10; ++i) {
    if (c == static_cast<unsigned char>(kShiftedDigits[i])) return Key(0x1e + i, kShift);
  }
  for (const auto& key : kPunctuation) {
    if (c == static_cast<unsigned char>(key.plain)) return Key(key.usage);
    if (c == static_cast<unsigned char>(key.shifted)) return Key(key.usage, kShift);
  }
  switch (c) {
    case ' ':
      return Key(kSpace);
    case '\r':
      return Key(kEnter);
    case '\t':
      return Key(kTab);
    case 0x7f:
      return Key(kBackspace);
    case 0x1b:
      return Key(kEsc);
    case 0x00:
      return Key(kSpace, kCtrl);
    case 0x1c:
      return Key(0x31, kCtrl);
    case 0x1d:
      return Key(0x30, kCtrl);
    case 0x1e:
      return Key(0x23, kCtrl);  // Ctrl+^ is Ctrl with 6
    case 0x1f:
      return Key(0x2d, kCtrl);
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1a) return Key(0x04 + (c - 1), kCtrl);
  return std::nullopt;
}

// The modifier parameter of xterm's sequences: 1 plus Shift 1, Alt 2,
// Ctrl 4, Meta 8.
int32_t ModifiersOfParameter(int parameter) {
  const int bits = parameter - 1;
  int32_t modifiers = 0;
  if ((bits & 1) != 0) modifiers |= kShift;
  if ((bits & 2) != 0) modifiers |= kAlt;
  if ((bits & 4) != 0) modifiers |= kCtrl;
  if ((bits & 8) != 0) modifiers |= kGui;
  return modifiers;
}

// The key of a letter ending CSI or SS3: arrows, Home, End, F1 to F4.
int32_t KeyOfFinal(char final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kF1 + (final - 'P');
    default:
      return 0;
  }
}

// The key of CSI n ~.
int32_t KeyOfTilde(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    default:
      break;
  }
  if (number >= 11 && number <= 15) return kF1 + (number - 11);
  if (number >= 17 && number <= 21) return kF5 + 1 + (number - 17);
  if (number == 23 || number == 24) return 0x44 + (number - 23);
  return 0;
}

// CSI's parameters: numbers separated by ';' (empty ones read 0).
std::vector<int> Parameters(const std::string& text) {
  std::vector<int> numbers{0};
  for (const char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 1000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      return {};
    }
  }
  return numbers;
}

// The key of a whole CSI sequence (ESC [ parameters final); nothing for
// one it cannot name.
std::optional<TypedKey> CsiKey(const std::string& parameters, char final) {
  const std::vector<int> numbers = Parameters(parameters);
  if (numbers.empty()) return std::nullopt;
  const int32_t modifiers = numbers.size() > 1 ? ModifiersOfParameter(numbers[1]) : 0;
  if (final == '~') {
    const int32_t usage = KeyOfTilde(numbers[0]);
    if (usage == 0) return std::nullopt;
    return Key(usage, modifiers);
  }
  if (final == 'Z' && parameters.empty()) return Key(kTab, kShift);
  const int32_t usage = KeyOfFinal(final);
  if (usage == 0 || (numbers[0] > 1)) return std::nullopt;
  return Key(usage, modifiers);
}

// The length of a UTF-8 character from its lead byte; 1 for a byte that
// leads none.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 1;
}

// What one key at the front of text takes: the number of bytes and the key,
// or 0 when more bytes must come first.
struct Token {
  size_t length = 0;
  TypedKey key;
};

// The Linux console's F1 to F5: ESC [ [ A to E.
Token LinuxConsoleToken(const std::string& text, bool whole) {
  if (text.size() < 4) return whole ? Token{text.size(), Unnamed(text)} : Token{};
  const char final = text[3];
  if (final >= 'A' && final <= 'E') return Token{4, Key(kF1 + (final - 'A'))};
  return Token{4, Unnamed(text.substr(0, 4))};
}

// The key of SS3 final (ESC O final): F1 to F4, arrows, Home, End, the
// keypad's Enter.
std::optional<TypedKey> Ss3Key(char final) {
  if (final == 'M') return Key(kKeypadEnter);
  if (const int32_t usage = KeyOfFinal(final); usage != 0) return Key(usage);
  return std::nullopt;
}

// ESC [ or ESC O, then parameters and a final byte.
Token SequenceToken(const std::string& text, bool whole) {
  const char second = text[1];
  if (second == '[' && text.size() >= 3 && text[2] == '[') return LinuxConsoleToken(text, whole);
  size_t end = 2;
  while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
         static_cast<unsigned char>(text[end]) <= 0x3f) {
    ++end;
  }
  if (end >= text.size()) return whole ? Token{text.size(), Unnamed(text)} : Token{};
  const auto final = static_cast<unsigned char>(text[end]);
  if (final < 0x40 || final > 0x7e) {
    // Not a sequence after all: Alt with [ or O, then the rest.
    return Token{2, Key(second == '[' ? 0x2f : 0x12, second == '[' ? kAlt : kAlt | kShift)};
  }
  const std::string sequence = text.substr(0, end + 1);
  const std::string parameters = text.substr(2, end - 2);
  std::optional<TypedKey> key;
  if (second == '[') {
    key = CsiKey(parameters, static_cast<char>(final));
  } else if (parameters.empty()) {
    key = Ss3Key(static_cast<char>(final));
  }
  return Token{sequence.size(), key ? *key : Unnamed(sequence)};
}

bool Known(const KeyboardLayout* layout) { return layout != nullptr && !layout->name.empty(); }

// The key of one character (a byte below 0x80 or a whole UTF-8 sequence) on
// layout, when it is known: a visible character is the key that types it
// there, or none; Ctrl with a letter is the key of that letter there; the
// rest (blanks, Enter, Tab, Backspace, Esc) as a US layout reads them.
// Without a layout, as a US layout reads it.
std::optional<TypedKey> CharacterKey(const std::string& character, const KeyboardLayout* layout) {
  const auto lead = static_cast<unsigned char>(character[0]);
  std::optional<TypedKey> us;
  if (character.size() == 1 && lead < 0x80) us = AsciiKey(lead);
  if (!Known(layout)) return us;
  if (lead > 0x20 && lead != 0x7f) {
    const std::optional<LayoutKey> key = KeyTyping(*layout, character);
    if (!key) return std::nullopt;
    TypedKey typed = Key(key->usage, key->shifted ? kShift : 0);
    if (!us || us->usage != typed.usage || us->modifiers != typed.modifiers) typed.typed = character;
    return typed;
  }
  if (us && us->modifiers == kCtrl && lead >= 0x01 && lead <= 0x1a) {
    const std::string letter(1, static_cast<char>('a' + (lead - 1)));
    const std::optional<LayoutKey> key = KeyTyping(*layout, letter);
    if (key && !key->shifted) return Key(key->usage, kCtrl);
  }
  return us;
}

Token EscapeToken(const std::string& text, bool whole, const KeyboardLayout* layout) {
  if (text.size() == 1) return whole ? Token{1, Key(kEsc)} : Token{};
  const char second = text[1];
  if (second == '[' || second == 'O') return SequenceToken(text, whole);
  // Alt with a key: Esc before its character.
  const auto c = static_cast<unsigned char>(second);
  if (c < 0x80) {
    if (std::optional<TypedKey> key = CharacterKey(text.substr(1, 1), layout)) {
      key->modifiers |= kAlt;
      return Token{2, *key};
    }
  }
  return Token{1, Key(kEsc)};
}

Token NextToken(const std::string& text, bool whole, const KeyboardLayout* layout) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead == static_cast<unsigned char>(kEscape)) return EscapeToken(text, whole, layout);
  const size_t length = lead < 0x80 ? 1 : Utf8Length(lead);
  if (text.size() < length) return whole ? Token{text.size(), Unnamed(text)} : Token{};
  const std::string character = text.substr(0, length);
  if (std::optional<TypedKey> key = CharacterKey(character, layout)) return Token{length, *key};
  return Token{length, Unnamed(character)};
}

}  // namespace

std::vector<TypedKey> DecodeTerminalBytes(std::string& pending, bool whole, const KeyboardLayout* layout) {
  std::vector<TypedKey> keys;
  while (!pending.empty()) {
    const Token token = NextToken(pending, whole, layout);
    if (token.length == 0) break;
    keys.push_back(token.key);
    pending.erase(0, token.length);
  }
  return keys;
}

}  // namespace morvane
