#include "app/led_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/console.h"
#include "base/hid_keys.h"
#include "base/string_format.h"
#include "ledlink/led_message.h"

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
      {{"esc", "n", "1", "t"},
       "the key device will get, through the keyboard lights:\n"
       "  contact 0: press esc, release nothing\n"
       "  bounce time 10 ms (none given); step time 1 ms\n"},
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

// What the preview says the device gets is what the message carries: the
// bounce byte (none given, 0 and below, one byte and over) and codes above
// one byte, in the table and in the lines on what differs.
TEST(LedPreviewTest, AgreesWithTheMessageBytes) {
  const std::vector<std::string> cases[] = {
      {"a", "n"},
      {"a", "n", "0", "b"},
      {"a", "n", "-1", "b"},
      {"a", "n", "255", "b"},
      {"a", "n", "256", "b"},
      {"a", "n", "300", "b"},
      {"256", "n", "260", "n"},
      {"300", "n", "4100", "n", "511", "b"},
      {"-1", "n", "a", "n"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.size() > 2 ? arguments[0] + " " + arguments[2] : arguments[0]);
    KeyConfig config;
    CapturingConsole console;
    CommandLineReading reading;
    ASSERT_TRUE(ParseCommandLine(arguments, config, console, &reading)) << console.err;
    const LedMessage message = BuildLedMessage(config);
    const auto name = [](uint8_t code) { return code == 0 ? std::string("nothing") : HidUsageName(code); };
    const std::string table = DescribeLedDelivery(config);
    EXPECT_NE(table.find(Format("  contact 0: press %s, release %s\n", name(message.bytes[3]).c_str(),
                                name(message.bytes[5]).c_str())),
              std::string::npos)
        << table;
    EXPECT_NE(table.find(Format("  bounce time %d ms", message.bytes[1])), std::string::npos) << table;
    // Every value the device gets otherwise is named with the byte it gets.
    std::string lines;
    for (const std::string& line : LedDifferences(arguments, reading, config)) lines += line + "\n";
    for (int entry = 0; entry < 2; ++entry) {
      const int32_t code = config.entries[static_cast<size_t>(entry)].code;
      if (code == message.bytes[3 + 2 * static_cast<size_t>(entry)]) continue;
      EXPECT_NE(lines.find(Format("entry %d code (contact 0 %s) is given as %d and sent as 0x%02x", entry,
                                  entry == 0 ? "press" : "release", code,
                                  static_cast<unsigned>(message.bytes[3 + 2 * static_cast<size_t>(entry)]))),
                std::string::npos)
          << lines;
    }
    if (config.bounceMs > 0 && config.bounceMs != message.bytes[1]) {
      EXPECT_NE(
          lines.find(Format("bounce time is given as %d ms and sent as %d ms", config.bounceMs, message.bytes[1])),
          std::string::npos)
          << lines;
    } else if (config.bounceMs <= 0 && arguments.back() == "b") {
      EXPECT_NE(lines.find(Format("counts as none given: the device gets %d ms", message.bytes[1])), std::string::npos)
          << lines;
    }
  }
}

}  // namespace
}  // namespace morvane
