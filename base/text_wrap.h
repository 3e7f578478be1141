// Lines that fit a terminal: long lines broken between words.
#ifndef MORVANE_BASE_TEXT_WRAP_H_
#define MORVANE_BASE_TEXT_WRAP_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/console.h"

namespace morvane {

// The width every message is kept to on a terminal: the smallest common
// terminal and the Windows console's default.
inline constexpr size_t kTerminalColumns = 80;

// Breaks every line of text longer than columns at the last blank that
// leaves it at most columns long (a word longer than a line stays whole),
// never between a number and its unit ("16 s", "5 ms"), and never so that
// one word stands alone on the last line when the word before it fits there
// too.
// A line that begins with blanks goes on indented two more; others go on at
// their start. A carriage return starts the count again, as on a terminal.
// Shorter lines, the line ends and everything else are kept exactly.
std::string WrapText(std::string_view text, size_t columns = kTerminalColumns);

// Passes standard error on wrapped (WrapText, one write at a time) and
// standard output unchanged: for a terminal's standard error, columns wide.
class WrappingConsole : public Console {
 public:
  explicit WrappingConsole(Console& target, size_t columns = kTerminalColumns) : target_(target), columns_(columns) {}
  void Write(ConsoleStream stream, std::string_view text) override;

 private:
  Console& target_;
  size_t columns_;
};

}  // namespace morvane

#endif  // MORVANE_BASE_TEXT_WRAP_H_
