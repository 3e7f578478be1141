#include "sim/sim_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The whole text must be a number: an optional minus, then decimal digits or 0x with hexadecimal
// digits in either case. A plus sign, a space on either side or a trailing letter makes it no
// number at all. Values outside int are refused rather than wrapped, so "0x80000000" gives nullopt
// and not a negative number.
TEST(ParseSimNumberTest, ReadsDecimalHexAndNegatives) {
  struct Case {
    const char* text = nullptr;
    // nullopt stands for refused text, which lets one comparison check both the value of a good
    // row and the refusal of a bad one.
    std::optional<int> expected;
  };
  // The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int, so a minus
  // put before it would act on another type. The rows come in pairs around both limits: the last
  // value that fits and the first that does not.
  const Case cases[] = {
      {"0", 0},
      {"65", 65},
      {"0x41", 0x41},
      {"0X2c", 0x2c},
      {"0xFF", 255},
      {"-1", -1},
      {"-0x10", -16},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"0x7fffffff", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"0x80000000", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12a", std::nullopt},
      {"0x1g", std::nullopt},
      {"abc", std::nullopt},
      {"--3", std::nullopt},
  };
  for (const Case& c : cases) {
    // The quotes around the text keep the empty row and the rows with a space readable in a
    // failure message.
    EXPECT_EQ(ParseSimNumber(c.text), c.expected) << "text '" << c.text << "'";
  }
}

TEST(ParseSimOptionsTest, ReadsEveryOption) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimOptions({"--device",
                               "0x41,7,3=0",
                               "--device",
                               "66,-2,5=10,0x18=0xff,5=11",
                               "--count",
                               "-3",
                               "--fail-read",
                               "5",
                               "--fail-read",
                               "all",
                               "--fail-write",
                               "30@1",
                               "--fail-write",
                               "30@3",
                               "--fail-write",
                               "36",
                               "--fail-write",
                               "all",
                               "--locks",
                               "101",
                               "--refuse-input",
                               "4",
                               "--interrupt",
                               "12",
                               "--stray",
                               "9:C",
                               "--stray",
                               "0x20:S",
                               "--trace",
                               "t.txt",
                               "--plot",
                               "p.svg",
                               "--show",
                               "--",
                               "4",
                               "s",
                               "0",
                               "n"},
                              options, error))
      << error;
  const SimulatedDeviceSet& set = options.devices;
  ASSERT_EQ(set.devices.size(), 2u);
  EXPECT_EQ(set.devices[0].usbType, 0x41);
  EXPECT_EQ(set.devices[0].version, 7);
  EXPECT_EQ(set.devices[1].usbType, 66);
  EXPECT_EQ(set.devices[1].version, -2);
  EXPECT_EQ(set.devices[1].memory[5], 11) << "a later ADDR=VALUE for the same address wins";
  EXPECT_EQ(set.devices[1].memory[0x18], 0xff);
  int nonZero = 0;
  for (int byte : set.devices[1].memory) nonZero += byte != 0 ? 1 : 0;
  EXPECT_EQ(nonZero, 2) << "all other bytes start at 0";
  EXPECT_EQ(set.countOverride, -3);
  EXPECT_THAT(set.failingReads, ElementsAre(5));
  EXPECT_TRUE(set.failAllReads);
  EXPECT_THAT(set.failingWrites, ElementsAre(36));
  ASSERT_EQ(set.failingWriteAttempts.count(30), 1u);
  EXPECT_THAT(set.failingWriteAttempts.at(30), ElementsAre(1, 3));
  EXPECT_TRUE(set.failAllWrites);
  EXPECT_TRUE(options.locks[0]);
  EXPECT_FALSE(options.locks[1]);
  EXPECT_TRUE(options.locks[2]);
  EXPECT_EQ(options.refuseInputFrom, 4);
  EXPECT_EQ(options.interruptAtCall, 12);
  ASSERT_EQ(options.strays.size(), 2u);
  EXPECT_EQ(options.strays[0].afterCall, 9);
  EXPECT_EQ(options.strays[0].lock, Lock::kCaps);
  EXPECT_EQ(options.strays[1].afterCall, 32);
  EXPECT_EQ(options.strays[1].lock, Lock::kScroll);
  EXPECT_EQ(options.traceFile, "t.txt");
  EXPECT_EQ(options.plotFile, "p.svg");
  EXPECT_TRUE(options.show);
  EXPECT_THAT(options.toolArguments, ElementsAre("4", "s", "0", "n"));
}

TEST(ParseSimOptionsTest, DefaultsWithoutOptions) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimOptions({"4", "s"}, options, error));
  EXPECT_TRUE(options.devices.devices.empty());
  EXPECT_FALSE(options.devices.countOverride.has_value());
  EXPECT_FALSE(options.locks[0] || options.locks[1] || options.locks[2]);
  EXPECT_EQ(options.refuseInputFrom, 0);
  EXPECT_EQ(options.interruptAtCall, 0);
  EXPECT_TRUE(options.strays.empty());
  EXPECT_TRUE(options.traceFile.empty());
  EXPECT_TRUE(options.plotFile.empty());
  EXPECT_FALSE(options.show);
  EXPECT_THAT(options.toolArguments, ElementsAre("4", "s"));
}

// Two things end the options: "--", which is removed, and the first argument that does not begin
// with two dashes, which is kept. "-1" and the empty string are of the second kind. After that
// point nothing is read as an option, so in {"4", "--show"} the flag stays off and the word goes
// to the tool. Only the first "--" is removed: {"--", "--"} leaves one for the tool.
TEST(ParseSimOptionsTest, OptionsEndAtDoubleDashOrFirstOtherArgument) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> toolArguments;
    bool show;
  };
  const Case cases[] = {
      {{}, {}, false},
      {{"--"}, {}, false},
      {{"--show", "--"}, {}, true},
      {{"--", "--show", "4"}, {"--show", "4"}, false},
      {{"--", "--"}, {"--"}, false},
      {{"4", "--show"}, {"4", "--show"}, false},
      {{"--show", "-1", "n"}, {"-1", "n"}, true},
      {{"--show", "", "--show"}, {"", "--show"}, true},
      {{"--trace", "--", "4"}, {"4"}, false},  // "--" as a value is a file name
  };
  for (const Case& c : cases) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(c.arguments, options, error)) << error;
    EXPECT_EQ(options.toolArguments, c.toolArguments);
    EXPECT_EQ(options.show, c.show);
  }
}

TEST(ParseSimOptionsTest, LoneOptions) {
  struct Case {
    std::vector<std::string> arguments;
    LoneOption lone;
  };
  const Case cases[] = {
      {{"--help"}, LoneOption::kShowHelp},       {{"--version"}, LoneOption::kShowVersion},
      {{"--keys"}, LoneOption::kListKeys},       {{"--show"}, LoneOption::kNone},
      {{"--", "--help"}, LoneOption::kNone},  // morvane's own option, for the tool
      {{"-h"}, LoneOption::kShowHelp},        // morvane-sim's own help
      {{"--", "-h"}, LoneOption::kNone},      // morvane's
      {{"--keys", "kp"}, LoneOption::kListKeys},
  };
  for (const Case& c : cases) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(c.arguments, options, error)) << error;
    EXPECT_EQ(options.lone.option, c.lone) << c.arguments.back();
    EXPECT_EQ(options.lone.keysContaining, c.arguments.size() == 2 && c.arguments[0] == "--keys" ? c.arguments[1] : "");
  }
}

TEST(SimHelpTest, HasTheOptionSummaryAndExamplesThatParse) {
  const std::string help = SimHelp();
  EXPECT_THAT(help, HasSubstr(kSimUsage));
  for (const char* option : {"--help", "--version", "--keys"}) EXPECT_THAT(help, HasSubstr(option));
  std::istringstream lines(help);
  std::string line;
  int examples = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  morvane-sim ", 0) != 0) continue;
    std::istringstream words(line);
    std::vector<std::string> arguments;
    std::string word;
    words >> word;  // morvane-sim
    while (words >> word) arguments.push_back(word);
    SimOptions options;
    std::string error;
    EXPECT_TRUE(ParseSimOptions(arguments, options, error)) << line << ": " << error;
    KeyConfig config;
    CapturingConsole console;
    const std::vector<std::string> pairs =
        IsCheckCommand(options.toolArguments) ? ProgramArguments(options) : options.toolArguments;
    EXPECT_TRUE(ParseCommandLine(pairs, config, console)) << line << ": " << console.err;
    ++examples;
  }
  EXPECT_EQ(examples, 4);
}

TEST(ParseSimOptionsTest, RejectsUnknownOptionsAndBadValues) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--hlep"}, "unknown option '--hlep'"},
      {{"--keyboards"}, "unknown option '--keyboards'"},  // morvane's: the simulated host reaches none
      {{"--help", "--show"}, "option '--help' stands alone on the command line"},
      {{"--show", "--version"}, "option '--version' stands alone on the command line"},
      {{"--keys", "--", "4"}, "option '--keys' stands alone on the command line"},
      {{"--show", "--keys"}, "option '--keys' stands alone on the command line"},
      {{"-h", "4"}, "option '-h' stands alone on the command line"},
      {{"--device=0x41,7"}, "unknown option '--device=0x41,7'"},
      {{"--show", "--verbose", "4"}, "unknown option '--verbose'"},
      {{"--count"}, "option '--count' needs a value"},
      {{"--device", "0x41,7", "--trace"}, "option '--trace' needs a value"},
      {{"--count", "many"}, "bad value 'many' for --count: expected a number"},
      {{"--count", "99999999999"}, "bad value '99999999999' for --count"},
      {{"--count", "2147483647"}, "bad value '2147483647' for --count: at most 16 (the devices attached and 16 more)"},
      {{"--count", "19", "--device", "0x41,7", "--device", "0x42,1"},
       "bad value '19' for --count: at most 18 (the devices attached and 16 more)"},
      {{"--device", "0x41"}, "bad value '0x41' for --device: expected TYPE,VERSION"},
      {{"--device", "x,7"}, "TYPE is not a number"},
      {{"--device", "0x41,"}, "VERSION is not a number"},
      {{"--device", "0x41,7,3"}, "expected ADDR=VALUE, got '3'"},
      {{"--device", "0x41,7,256=1"}, "ADDR must be a number from 0 to 255"},
      {{"--device", "0x41,7,-1=1"}, "ADDR must be a number from 0 to 255"},
      {{"--device", "0x41,7,3=256"}, "VALUE must be a number from 0 to 255"},
      {{"--device", "0x41,7,3=-1"}, "VALUE must be a number from 0 to 255"},
      {{"--device", "0x41,7,3="}, "VALUE must be a number from 0 to 255"},
      {{"--fail-read", "256"}, "bad value '256' for --fail-read"},
      {{"--fail-read", "All"}, "bad value 'All' for --fail-read"},
      {{"--fail-write", "all@1"}, "'all' takes no @K"},
      {{"--fail-write", "24@0"}, "K must be a number from 1 up"},
      {{"--fail-write", "24@"}, "K must be a number from 1 up"},
      {{"--fail-write", "24@-1"}, "K must be a number from 1 up"},
      {{"--fail-write", "@2"}, "expected an address"},
      {{"--locks", "01"}, "expected three digits 0 or 1"},
      {{"--locks", "0101"}, "expected three digits 0 or 1"},
      {{"--locks", "012"}, "expected three digits 0 or 1"},
      {{"--refuse-input", "0"}, "K must be a number from 1 up"},
      {{"--trace", ""}, "expected a file name"},
      {{"--plot", ""}, "expected a file name"},
      {{"--plot", "x.png"}, "expected a file name that ends in .svg"},
      {{"--plot", ".svg"}, "expected a file name that ends in .svg"},
      {{"--plot", "x.SVG"}, "expected a file name that ends in .svg"},
      {{"--interrupt", "0"}, "K must be a number from 1 up"},
      {{"--interrupt", "x"}, "K must be a number from 1 up"},
      {{"--stray", "5"}, "expected K:L"},
      {{"--stray", "0:C"}, "K must be a number from 1 up"},
      {{"--stray", "5:c"}, "L must be C, N or S"},
      {{"--stray", "5:"}, "L must be C, N or S"},
      {{"--stray", "5:CN"}, "L must be C, N or S"},
  };
  for (const Case& c : cases) {
    SimOptions options;
    std::string error;
    EXPECT_FALSE(ParseSimOptions(c.arguments, options, error)) << c.message;
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

// A count a little above the devices attached is still a count to try.
TEST(ParseSimOptionsTest, CountsUpToSixteenBeyondTheDevices) {
  const struct {
    std::vector<std::string> arguments;
    int count;
  } cases[] = {
      {{"--count", "16"}, 16},
      {{"--device", "0x41,7", "--device", "0x42,1", "--count", "18"}, 18},
      {{"--count", "-2147483648"}, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    SimOptions options;
    std::string error;
    EXPECT_TRUE(ParseSimOptions(c.arguments, options, error)) << error;
    EXPECT_EQ(options.devices.countOverride, c.count);
  }
}

}  // namespace
}  // namespace morvane
