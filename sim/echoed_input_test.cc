// Every message of morvane and morvane-sim that repeats outside input,
// given an argument that holds what could steer a terminal: ESC with a
// screen-clearing sequence, BEL, CR, VT and bytes that are no UTF-8. Nothing
// but printable ASCII and the line end may come out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/led_preview.h"
#include "base/console.h"
#include "base/key_config.h"
#include "sim/call_log.h"
#include "sim/run_summary.h"
#include "sim/sim_options.h"
#include "sim/simulated_run.h"

namespace morvane {
namespace {

constexpr char kHostile[] = "\x1b[2J\x1b[H\a\r\v\xff\xc3";
// What every message shows of it.
constexpr char kShown[] = "\\x1b[2J\\x1b[H\\x07\\x0d\\x0b\\xff\\xc3";

// The first byte outside 0x20 to 0x7E other than a line end, or npos.
size_t FirstRawByte(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\n' && (byte < 0x20 || byte > 0x7E)) return i;
  }
  return std::string::npos;
}

void ExpectPrintable(std::string output) {
  // The usage text's own tab, the one control byte of the tool's texts.
  const std::string usageLine = "sScCaAgG\tsecond key";
  if (const size_t at = output.find(usageLine); at != std::string::npos) output.replace(at, usageLine.size(), "");
  const size_t raw = FirstRawByte(output);
  EXPECT_EQ(raw, std::string::npos) << "raw byte at " << raw << " in: " << output;
  EXPECT_NE(output.find(kShown), std::string::npos) << output;
}

// morvane's own messages: its refusals (usage text included), the key list's
// word and its debug line.
TEST(EchoedInputTest, MorvaneMessages) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;  // the program name first
  } cases[] = {
      {"unknown key name", {"morvane", std::string("q") + kHostile, "n"}},
      {"unknown option", {"morvane", std::string("-x") + kHostile, "n"}},
      {"a key name as a bounce time", {"morvane", "a", std::string("sb") + kHostile}},
      {"no key name holds", {"morvane", "--keys", kHostile}},
      {"the program name in the debug line", {std::string("morvane") + kHostile, "4", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDeviceSet devices;
    SimulatedHostState host;
    CallLog log;
    CapturingConsole console;
    RunSimulated(c.arguments, devices, host, log, console);
    ExpectPrintable(console.out + console.err);
  }
}

// The lines on what the device gets otherwise than typed, as a terminal
// shows them before the signal and as morvane-sim --show notes them.
TEST(EchoedInputTest, DifferenceLines) {
  std::vector<std::string> fullTable;
  for (int entry = 0; entry < kMaxEntries; ++entry) fullTable.insert(fullTable.end(), {"4", "n"});
  fullTable.push_back(kHostile);
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a number read from the front", {"a", "n", std::string("20") + kHostile, "t"}},
      {"flags that end at a control character", {"a", std::string("s") + kHostile}},
      {"flags without a meaning", {std::string("4") + kHostile, "u"}},
      {"a value letter among others", {"a", "n", std::string("30") + kHostile, "sb"}},
      {"a second value letter", {"a", "n", std::string("4") + kHostile, "n", "30", "bb"}},
      {"arguments past a full table", fullTable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyConfig config;
    CommandLineReading reading;
    CapturingConsole quiet;
    ASSERT_TRUE(ParseCommandLine(c.arguments, config, quiet, &reading)) << quiet.err;
    std::string lines;
    for (const std::string& line : LedDifferences(c.arguments, reading, config)) lines += line + "\n";
    ExpectPrintable(lines);
    SimulatedDeviceSet devices;
    SimulatedHostState host;
    CallLog log;
    CapturingConsole console;
    std::vector<std::string> run = {"morvane"};
    run.insert(run.end(), c.arguments.begin(), c.arguments.end());
    RunSimulated(run, devices, host, log, console);
    ExpectPrintable(FormatShowSummary(c.arguments, devices, host));
  }
}

// morvane-sim's option errors.
TEST(EchoedInputTest, SimOptionErrors) {
  const std::vector<std::string> cases[] = {
      {std::string("--x") + kHostile},
      {"--locks", kHostile},
      {"--device", kHostile},
      {"--device", std::string("0x41,7,") + kHostile},
      {"--device", std::string("0x41,7,3=") + kHostile},
      {"--fail-write", std::string("3@") + kHostile},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.back().substr(0, 10));
    SimOptions options;
    std::string error;
    EXPECT_FALSE(ParseSimOptions(arguments, options, error));
    ExpectPrintable(error);
  }
}

}  // namespace
}  // namespace morvane
