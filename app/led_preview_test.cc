#include "app/led_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/console.h"

namespace morvane {
namespace {

KeyConfig Parsed(const std::vector<std::string>& arguments) {
  KeyConfig config;
  CapturingConsole console;
  EXPECT_TRUE(ParseCommandLine(arguments, config, console)) << console.err;
  return config;
}

TEST(DescribeLedDeliveryTest, ContactByContactInWords) {
  const struct {
    std::vector<std::string> arguments;
    const char* text;
  } cases[] = {
      {{"a", "s", "0", "n", "b", "rc", "0", "n", "30", "b"},
       "the key device will get, through the keyboard lights:\n"
       "  contact 0: press left Shift+a, release nothing\n"
       "  contact 1: press left Ctrl+b, release nothing; repeats while closed\n"
       "  bounce time 30 ms; step time 100 ms\n"},
      // Modifiers alone, a code without a name, a contact without its
      // release pair, a value that goes out as its low byte.
      {{"0", "cA", "232", "n", "enter", "SG", "250", "t", "300", "b"},
       "the key device will get, through the keyboard lights:\n"
       "  contact 0: press left Ctrl+right Alt alone, release 0xe8\n"
       "  contact 1: press right Shift+right GUI+enter, release nothing\n"
       "  bounce time 44 ms; step time 250 ms\n"},
      {{"esc", "n", "-5", "t"},
       "the key device will get, through the keyboard lights:\n"
       "  contact 0: press esc, release nothing\n"
       "  bounce time 10 ms (none given); step time 0 ms\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeLedDelivery(Parsed(c.arguments)), c.text) << c.arguments[0];
}

// The lines that follow from the values alone are those of the full list
// when the command line reads as it looks.
TEST(LedDifferencesTest, ValueLinesComeLastAndAlone) {
  const std::vector<std::string> arguments = {"0x10", "n", "300", "b", "1", "t"};
  KeyConfig config;
  CapturingConsole console;
  CommandLineReading reading;
  ASSERT_TRUE(ParseCommandLine(arguments, config, console, &reading));
  const std::vector<std::string> all = LedDifferences(arguments, reading, config);
  const std::vector<std::string> values = LedValueDifferences(config);
  ASSERT_EQ(values.size(), 2u);  // the bounce time and the fast step
  ASSERT_EQ(all.size(), values.size() + 1);
  EXPECT_EQ(all[0].rfind("'0x10' is read as 0", 0), 0u) << all[0];
  EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.end()), values);
}

}  // namespace
}  // namespace morvane
