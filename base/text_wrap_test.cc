#include "base/text_wrap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace morvane {
namespace {

TEST(WrapTextTest, BreaksBetweenWordsAndKeepsTheRest) {
  const struct {
    const char* text;
    size_t columns;
    const char* wrapped;
  } cases[] = {
      {"short line\n", 80, "short line\n"},
      {"one two three four", 9, "one two\nthree\nfour"},
      // One word alone on the last line takes the word before it along.
      {"one two three four\n", 13, "one two\nthree four\n"},
      {"one two three four\n", 18, "one two three four\n"},
      {"  a note that is long", 10, "  a note\n    that\n    is\n    long"},  // "is long" would not fit
      {"  a note that is long", 11, "  a note\n    that\n    is long"},
      {"abc defgh", 5, "abc\ndefgh"},  // the two would not fit together
      // A number stays with its unit.
      {"about 16 s left", 8, "about\n16 s\nleft"},
      {"wait 5 ms, then go", 6, "wait\n5 ms,\nthen\ngo"},
      {"a 16 sec", 4, "a 16\nsec"},                // "sec" is no unit the tool writes
      {"abcdefghijkl mn", 5, "abcdefghijkl\nmn"},  // a word longer than a line stays whole
      {"exactly ten", 11, "exactly ten"},
      {"exactly ten!", 11, "exactly\nten!"},
      {"two  blanks here", 8, "two\nblanks\nhere"},
      {"\r  live line", 8, "\r  live\n    line"},
      {"\r   \r", 2, "\r   \r"},
      {"first\nsecond line here", 6, "first\nsecond\nline\nhere"},
      {"", 80, ""},
      {"no line end at all", 80, "no line end at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.columns), c.wrapped) << c.text;
}

// Whatever the text, no line is longer than the width unless it is one word,
// and only blanks are replaced by line ends.
TEST(WrapTextTest, EveryLineFitsAndNoWordIsLost) {
  const std::string text =
      "keyboard locks changed by someone else during the signal; the device did not get the configuration. Run "
      "morvane again and leave the lock keys alone.\n";
  for (const size_t columns : {size_t{20}, size_t{40}, size_t{79}, size_t{80}}) {
    const std::string wrapped = WrapText(text, columns);
    std::istringstream lines(wrapped);
    std::string line;
    std::string words;
    while (std::getline(lines, line)) {
      EXPECT_LE(line.size(), columns) << line;
      words += (words.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(words + "\n", text) << columns;
  }
}

TEST(WrappingConsoleTest, WrapsStandardErrorOnly) {
  CapturingConsole target;
  WrappingConsole console(target);
  const std::string longLine(50, 'a');
  const std::string text = longLine + " " + longLine + "\n";
  console.Write(ConsoleStream::kErr, text);
  console.Write(ConsoleStream::kOut, text);
  EXPECT_EQ(target.err, longLine + "\n" + longLine + "\n");
  EXPECT_EQ(target.out, text);
}

}  // namespace
}  // namespace morvane
