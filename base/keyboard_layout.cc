#include "base/keyboard_layout.h"

#include "base/echoed_text.h"

namespace morvane {
namespace {

struct KeyPosition {
  int32_t usage;
  int evdevCode;
  const char* usTyped;
};

// The keys of the keyboard page that type characters, with the code the
// kernel's HID driver gives each and what it types on the US layout.
// 0x32 (Non-US #) shares KEY_BACKSLASH with 0x31, as in the kernel. The
// keypad's digits and dot type nothing with Num Lock off and are left out.
constexpr KeyPosition kPositions[] = {
    {0x04, 30, "a"}, {0x05, 48, "b"}, {0x06, 46, "c"}, {0x07, 32, "d"}, {0x08, 18, "e"},  {0x09, 33, "f"},
    {0x0A, 34, "g"}, {0x0B, 35, "h"}, {0x0C, 23, "i"}, {0x0D, 36, "j"}, {0x0E, 37, "k"},  {0x0F, 38, "l"},
    {0x10, 50, "m"}, {0x11, 49, "n"}, {0x12, 24, "o"}, {0x13, 25, "p"}, {0x14, 16, "q"},  {0x15, 19, "r"},
    {0x16, 31, "s"}, {0x17, 20, "t"}, {0x18, 22, "u"}, {0x19, 47, "v"}, {0x1A, 17, "w"},  {0x1B, 45, "x"},
    {0x1C, 21, "y"}, {0x1D, 44, "z"}, {0x1E, 2, "1"},  {0x1F, 3, "2"},  {0x20, 4, "3"},   {0x21, 5, "4"},
    {0x22, 6, "5"},  {0x23, 7, "6"},  {0x24, 8, "7"},  {0x25, 9, "8"},  {0x26, 10, "9"},  {0x27, 11, "0"},
    {0x2D, 12, "-"}, {0x2E, 13, "="}, {0x2F, 26, "["}, {0x30, 27, "]"}, {0x31, 43, "\\"}, {0x32, 43, "\\"},
    {0x33, 39, ";"}, {0x34, 40, "'"}, {0x35, 41, "`"}, {0x36, 51, ","}, {0x37, 52, "."},  {0x38, 53, "/"},
    {0x54, 98, "/"}, {0x55, 55, "*"}, {0x56, 74, "-"}, {0x57, 78, "+"}, {0x64, 86, ""},   {0x67, 117, "="},
    {0x85, 121, ""}, {0x87, 89, ""},  {0x89, 124, ""},
};

const KeyPosition* PositionOf(int32_t usage) {
  for (const KeyPosition& position : kPositions) {
    if (position.usage == usage) return &position;
  }
  return nullptr;
}

}  // namespace

std::optional<int> EvdevCodeOfUsage(int32_t usage) {
  if (const KeyPosition* position = PositionOf(usage)) return position->evdevCode;
  return std::nullopt;
}

std::optional<int32_t> TypingUsageOfScanCode(int scanCode) {
  constexpr int kLastPlainScanCode = 88;  // KEY_F12: past it evdev codes and scan codes part
  if (scanCode <= 0 || scanCode > kLastPlainScanCode) return std::nullopt;
  for (const KeyPosition& position : kPositions) {
    if (position.evdevCode == scanCode) return position.usage;
  }
  return std::nullopt;
}

std::vector<int32_t> TypingUsages() {
  std::vector<int32_t> usages;
  for (const KeyPosition& position : kPositions) usages.push_back(position.usage);
  return usages;
}

std::string UsTyped(int32_t usage) {
  const KeyPosition* position = PositionOf(usage);
  return position != nullptr ? position->usTyped : "";
}

std::optional<std::string> TypedOtherwise(const KeyboardLayout& layout, int32_t usage) {
  if (layout.name.empty()) return std::nullopt;
  const auto found = layout.typed.find(usage);
  if (found == layout.typed.end() || found->second == UsTyped(usage)) return std::nullopt;
  return found->second;
}

std::vector<int32_t> UsagesTyping(const KeyboardLayout& layout, std::string_view text) {
  std::vector<int32_t> usages;
  if (layout.name.empty() || text.empty()) return usages;
  for (const auto& [usage, typed] : layout.typed) {
    if (typed == text) usages.push_back(usage);
  }
  return usages;
}

std::optional<LayoutKey> KeyTyping(const KeyboardLayout& layout, std::string_view text) {
  if (const std::vector<int32_t> plain = UsagesTyping(layout, text); !plain.empty()) {
    return LayoutKey{plain.front(), false};
  }
  if (layout.name.empty() || text.empty()) return std::nullopt;
  for (const auto& [usage, typed] : layout.shifted) {
    if (typed == text) return LayoutKey{usage, true};
  }
  return std::nullopt;
}

std::string ShownLayoutName(const KeyboardLayout& layout) {
  constexpr size_t kLongestName = 64;  // "de(nodeadkeys)" and the like are far shorter
  return PrintableText(std::string_view(layout.name).substr(0, kLongestName));
}

std::string LayoutTitle(const KeyboardLayout& layout) {
  const std::string name = ShownLayoutName(layout);
  return layout.source.empty() ? name : name + " (from " + layout.source + ")";
}

std::string LayoutLine(const KeyboardLayout& layout) {
  return "keyboard layout: " + LayoutTitle(layout) + "; key names are US positions";
}

std::string VisibleCharacter(uint32_t codePoint) {
  // Controls, the blanks and what lies past Unicode type nothing one sees.
  if (codePoint <= 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0xA0) || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {};
  }
  std::string text;
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | (codePoint >> 6));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (codePoint >> 18));
    text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return text;
}

}  // namespace morvane
