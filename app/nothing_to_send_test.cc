#include "app/nothing_to_send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"

namespace morvane {
namespace {

// The message as read back from what was typed; the driver's test holds the
// run's end and the common cases (0 shift, 0 enter, 30 b).
TEST(NothingToSendTest, ReadsBackWhatMadeEachPairASetting) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"0", "gAt"},
       "nothing to send: the 't' in 'gAt' made '0 gAt' a step-time setting; for left GUI+right Alt alone write '0 gA'"},
      {{"0", "xyz"}, "nothing to send: the 'x' in 'xyz' made '0 xyz' a stack-clear-time setting"},
      {{"0", "Tab"},
       "nothing to send: the 'T' in 'Tab' made '0 Tab' a step-time setting; for the key name use 'tab n'"},
      {{"0", "T"}, "nothing to send: '0 T' is a step-time setting; to send the key t on a contact, write 't n'"},
      {{"7", "x", "8", "b"},
       "nothing to send: every pair became a setting ('7 x' a stack-clear time of 7 s, '8 b' a bounce time of 8 ms)"},
  };
  for (const auto& c : cases) {
    KeyConfig config;
    CommandLineReading reading;
    CapturingConsole console;
    ASSERT_TRUE(ParseCommandLine(c.arguments, config, console, &reading));
    ASSERT_EQ(config.entryCount, 0);
    EXPECT_EQ(NothingToSendMessage(c.arguments, reading), c.message);
  }
}

}  // namespace
}  // namespace morvane
