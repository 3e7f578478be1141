#include "base/text_wrap.h"

namespace morvane {
namespace {

// Wraps one line (no line end; a carriage return inside it starts a new
// count, as the terminal's cursor goes back to the first column).
void WrapLine(std::string_view line, size_t columns, std::string& out) {
  const size_t lastReturn = line.rfind('\r');
  if (lastReturn != std::string_view::npos) {
    out.append(line.substr(0, lastReturn + 1));
    line.remove_prefix(lastReturn + 1);
  }
  const size_t lead = line.find_first_not_of(' ');
  const size_t indent = lead == std::string_view::npos || lead == 0 ? 0 : lead + 2;
  size_t width = columns;
  while (line.size() > width) {
    // The last blank at which the piece before it fits; none: the first
    // blank after the word that is too long.
    size_t cut = line.rfind(' ', width);
    while (cut != std::string_view::npos && cut > 0 && line[cut - 1] == ' ') --cut;
    if (cut == std::string_view::npos || cut == 0 || cut <= line.find_first_not_of(' ')) {
      cut = line.find(' ', width);
      if (cut == std::string_view::npos) break;
    }
    out.append(line.substr(0, cut));
    out += '\n';
    const size_t next = line.find_first_not_of(' ', cut);
    if (next == std::string_view::npos) return;
    line.remove_prefix(next);
    out.append(indent, ' ');
    width = columns > indent ? columns - indent : 1;
  }
  out.append(line);
}

}  // namespace

std::string WrapText(std::string_view text, size_t columns) {
  std::string out;
  out.reserve(text.size() + 8);
  for (;;) {
    const size_t end = text.find('\n');
    WrapLine(text.substr(0, end), columns, out);
    if (end == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

void WrappingConsole::Write(ConsoleStream stream, std::string_view text) {
  if (stream == ConsoleStream::kErr) {
    target_.Write(stream, WrapText(text));
  } else {
    target_.Write(stream, text);
  }
}

}  // namespace morvane
