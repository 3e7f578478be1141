#include "base/text_wrap.h"

#include <algorithm>

namespace morvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The blank at cut sits between a number and its unit ("16 s", "5 ms"):
// the two stay on one line.
bool PartsNumberFromUnit(std::string_view line, size_t cut) {
  if (cut == 0 || !IsDigit(line[cut - 1])) return false;
  const std::string_view after = line.substr(cut + 1);
  constexpr std::string_view kUnits[] = {"s", "ms"};
  return std::ranges::any_of(kUnits, [after](std::string_view unit) {
    if (!after.starts_with(unit)) return false;
    if (after.size() == unit.size()) return true;
    return std::string_view(" ,;:.)").find(after[unit.size()]) != std::string_view::npos;
  });
}

// The last blank at or before from at which line may be cut, with no blank
// right before it; npos when there is none after the indent.
size_t LastCut(std::string_view line, size_t from) {
  const size_t start = line.find_first_not_of(' ');
  for (size_t cut = line.rfind(' ', from); cut != std::string_view::npos && cut > start;
       cut = cut == 0 ? std::string_view::npos : line.rfind(' ', cut - 1)) {
    if (line[cut - 1] != ' ' && !PartsNumberFromUnit(line, cut)) return cut;
  }
  return std::string_view::npos;
}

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
    size_t cut = LastCut(line, width);
    if (cut == std::string_view::npos) {
      cut = line.find(' ', width);
      if (cut == std::string_view::npos) break;
    }
    // One word alone on the last line: the word before it goes down too,
    // when both fit there.
    const size_t rest = line.find_first_not_of(' ', cut);
    const size_t nextWidth = columns > indent ? columns - indent : 1;
    if (rest != std::string_view::npos && line.find(' ', rest) == std::string_view::npos) {
      const size_t earlier = LastCut(line, cut - 1);
      if (earlier != std::string_view::npos && line.size() - earlier - 1 <= nextWidth) cut = earlier;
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
    target_.Write(stream, WrapText(text, columns_));
  } else {
    target_.Write(stream, text);
  }
}

}  // namespace morvane
