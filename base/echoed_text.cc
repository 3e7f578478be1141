#include "base/echoed_text.h"

#include <cstdint>

namespace morvane {
namespace {

// One byte as it is shown: itself, or \xHH.
void AppendPrintable(std::string& text, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte <= 0x7E) {
    text += c;
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  text += "\\x";
  text += kHex[byte >> 4];
  text += kHex[byte & 0x0F];
}

// The length of the UTF-8 sequence of a visible character past ASCII at the
// start of text; 0 when there is none.
size_t VisibleSequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  uint32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kLeast[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return codePoint >= 0xA0 ? length : 0;  // the C1 controls end below 0xA0
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  while (!text.empty()) {
    const size_t length = VisibleSequenceLength(text);
    if (length == 0) {
      AppendPrintable(printable, text[0]);
      text.remove_prefix(1);
    } else {
      printable += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return printable;
}

std::string PrintableBytes(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) AppendPrintable(printable, c);
  return printable;
}

std::string ShownDeviceName(std::string_view name, size_t maxBytes) {
  if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
  return PrintableText(name.substr(0, maxBytes));
}

std::string Echoed(std::string_view text, size_t cutAt) {
  std::string shown = "'";
  size_t taken = 0;
  for (; taken < text.size(); ++taken) {
    const size_t before = shown.size();
    AppendPrintable(shown, text[taken]);
    if (shown.size() - 1 > cutAt) {
      shown.resize(before);
      break;
    }
  }
  if (taken == text.size()) return shown + "'";
  return shown + "...' (" + std::to_string(text.size()) + " bytes)";
}

std::string EchoedWords(const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& word : words) shown += (shown.empty() ? "" : ", ") + Echoed(word);
  return shown;
}

}  // namespace morvane
