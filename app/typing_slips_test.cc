#include "app/typing_slips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"

namespace morvane {
namespace {

std::vector<std::string> SlipsOf(const std::vector<std::string>& arguments) {
  KeyConfig config;
  CommandLineReading reading;
  CapturingConsole console;
  EXPECT_TRUE(ParseCommandLine(arguments, config, console, &reading)) << console.err;
  return TypingSlips(arguments, reading, config);
}

TEST(TypingSlipsTest, SaysHowTheCommonSlipsWereRead) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      // The contact written first, and the one-letter value pair after it.
      {{"0", "a", "1", "b"},
       {"'0 a' is code 0 with the flag a (left Alt): to send the key a on a contact, write 'a n'",
        "'1 b' is a bounce time of 1 ms: to send the key b on a contact, write 'b n'"}},
      {{"0", "R"}, {"'0 R' is code 0 with the flag R (repeat): to send the key r on a contact, write 'r n'"}},
      {{"0", "S", "5", "n"},
       {"'0 S' is code 0 with the flag S (right Shift): to send the key s on a contact, write 's n'"}},
      // A key with a modifier, the plain release and a value pair alone are
      // the usual way to write them.
      {{"4", "s", "0", "n", "30", "b"}, {}},
      {{"a", "n", "0", "a", "5", "n"},
       {"'0 a' is code 0 with the flag a (left Alt): to send the key a on a contact, write 'a n'"}},
      {{"a", "n", "0", "d"}, {}},
      // Codes that are no key; a key name for the same number is no slip,
      // nor a code that a value letter took.
      {{"1", "n"}, {"code 1 is no key; the digit key 1 is KEY_1"}},
      {{"a", "n", "3", "s"}, {"code 3 is no key; the digit key 3 is KEY_3"}},
      {{"2", "n", "4", "n", "20", "bb"}, {"code 2 is no key; the digit key 2 is KEY_2"}},
      {{"a", "n", "2", "n", "20", "bb"}, {}},
      {{"4", "n", "1", "t"}, {}},
      // Settings given again; within one pair the second letter has its own
      // line elsewhere.
      {{"10", "t", "20", "T", "a", "n"}, {"the step time 10 is replaced by 20"}},
      {{"a", "n", "5", "b", "6", "b", "7", "b"},
       {"the bounce time 5 is replaced by 6", "the bounce time 6 is replaced by 7"}},
      {{"a", "n", "5", "x", "6", "x"}, {"the stack-clear time 5 is replaced by 6"}},
      {{"a", "n", "5", "n", "30", "bb"}, {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    EXPECT_EQ(SlipsOf(c.arguments), c.lines) << shown;
  }
}

}  // namespace
}  // namespace morvane
