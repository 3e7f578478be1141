#include "base/echoed_text.h"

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

}  // namespace

std::string PrintableBytes(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) AppendPrintable(printable, c);
  return printable;
}

std::string ShownDeviceName(std::string_view name, size_t maxBytes) {
  if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
  return PrintableBytes(name.substr(0, maxBytes));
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
