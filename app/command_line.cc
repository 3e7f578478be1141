#include "app/command_line.h"

#include <cstdint>
#include <limits>

namespace morvane {
namespace {

// White space as the C locale's isspace sees it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A flag string ends at its first byte outside 0x21 to 0x7F: the end, a
// blank, a control character or any byte from 0x80 up.
bool IsFlagByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x21 && byte <= 0x7F;
}

// The modifier letters, from bit 0 up.
int32_t ModifierBitOf(char letter) {
  for (int bit = 0; bit < 8; ++bit) {
    if (kModifierLetters[bit] == letter) return int32_t{1} << bit;
  }
  return 0;
}

// Applies one flag string to the entry at index (which the value letters
// lower). An index below 0 names no entry: letters that would act on it do
// nothing, and value letters lower it no further, so the next pair is read
// at index 0.
void ApplyFlags(const std::string& flags, int& index, KeyConfig& config) {
  for (const char letter : flags) {
    if (!IsFlagByte(letter)) return;
    if (letter == 'd' || letter == 'D') {
      config.debug = true;
      continue;
    }
    if (index < 0) continue;
    KeyEntry& entry = config.entries[static_cast<size_t>(index)];
    switch (letter) {
      case 'r':
      case 'R':
        config.repeatMask |= int32_t{1} << (index / 2);
        break;
      case 'b':
        config.bounceMs = entry.code;
        --index;
        break;
      case 't':
      case 'T':
        config.ledStepMs = entry.code;
        --index;
        break;
      case 'x':
        config.stackClearSec = entry.code;
        config.stackClearSet = true;
        --index;
        break;
      default:
        entry.modifier |= ModifierBitOf(letter);
        break;
    }
  }
}

}  // namespace

std::optional<int32_t> ReadNumber(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= text.size() || !IsDigit(text[pos])) return std::nullopt;
  // Accumulate the magnitude; anything beyond 2^31 is out of range either way.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

bool ParseCommandLine(const std::vector<std::string>& arguments, KeyConfig& config, Console& console) {
  int index = 0;
  size_t next = 0;
  while (next < arguments.size()) {
    if (index == kMaxEntries) break;  // the rest is ignored without a message
    KeyEntry& entry = config.entries[static_cast<size_t>(index)];
    entry = KeyEntry{};
    const std::optional<int32_t> number = ReadNumber(arguments[next++]);
    if (!number) {
      PrintUsage("illegal key code 1", console);
      return false;
    }
    entry.code = *number;
    if (next < arguments.size()) ApplyFlags(arguments[next++], index, config);
    ++index;
  }
  config.entryCount = index;
  // A value pair's number, and an entry that a second value letter took
  // back, stay in the slots from entryCount on. Both roads send those slots,
  // so they go back to their defaults: a bounce time must never become a key.
  const KeyConfig defaults;
  for (int slot = index; slot < kMaxEntries; ++slot) {
    config.entries[static_cast<size_t>(slot)] = defaults.entries[static_cast<size_t>(slot)];
  }
  return true;
}

void PrintUsage(const char* message, Console& console) {
  PrintErr(console, "%s\nUsage:\n", message);
  PrintErr(console, "Morvane <code1> [sScCaAgGnrbxd] <code2> [sScCaAgG]\n");
  PrintErr(console, "code1 = sended when pressing key\n");
  PrintErr(console, "code2 = sended when releasing key, 0 if none\n");
  PrintErr(console, "s=shift left, c=ctrl left, a=alt left, g=gui left, n=normal\n");
  PrintErr(console, "S=shift right, C=ctrl right, A=alt right, G=gui right\n");
  PrintErr(console, "r=repeat key as long as key is pressed\n");
  PrintErr(console, "sScCaAgG\tsecond key\n");
  PrintErr(console, "b=bounce time in ms in next argument\n");
  PrintErr(console, "x=stack clear time in s in next argument, 0 possible if stacker without clear\n");
  PrintErr(console, "d=print debug info\n");
}

}  // namespace morvane
