#include "app/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/led_preview.h"
#include "app/progress_line.h"
#include "base/hid_keys.h"
#include "base/text_wrap.h"
#include "sim/led_receiver.h"
#include "sim/simulated_run.h"
#include "testing/stop_messages.h"
#include "testing/test_layouts.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

// One run of the driver against the simulated library and host.
struct DriverRun {
  SimulatedDeviceSet devices;
  SimulatedHostState host;
  CallLog log;
  CapturingConsole console;
  // Must stay the last member. Members are destroyed in reverse order, and after an early end this
  // one still owns the library object, whose destructor writes to devices and log.
  DriverOutcome outcome;

  void Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "morvane");
    outcome = RunSimulated(arguments, devices, host, log, console);
  }
  // The driver's environment over this run's simulated library and host,
  // for runs that set more than RunSimulated does.
  DriverEnvironment Environment() {
    DriverEnvironment environment;
    environment.makeLibrary = [this]() -> std::unique_ptr<CVarnel> {
      return std::make_unique<SimulatedVarnel>(devices, log);
    };
    environment.openKeyboardHost = [this](const KeyboardHostRequest& request,
                                          std::string&) -> std::unique_ptr<KeyboardHost> {
      return std::make_unique<SimulatedHost>(host, log, request.stop);
    };
    environment.console = &console;
    return environment;
  }
  bool Called(const std::string& prefix) const {
    return std::ranges::any_of(log.lines(), [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
};

// Checks what the early ends have in common; what they print differs, so each test checks that
// itself.
void ExpectEarlyEnd(DriverRun& run) {
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_TRUE(run.outcome.endProcessNow);
  // The early ends leave the library object alive and never ask for devices.
  EXPECT_TRUE(run.devices.libraryAlive);
  // A fatal failure here leaves only this helper, and the calling test goes on.
  ASSERT_NE(run.outcome.undestroyedLibrary, nullptr);
  // The single line shows that the object was made, that no device call followed and that its
  // destructor has not run.
  EXPECT_EQ(run.log.lines(), std::vector<std::string>{"CVarnel"});
}

TEST(DriverTest, NoArgumentEndsSilently) {
  DriverRun run;
  run.Start({});
  ExpectEarlyEnd(run);
  EXPECT_EQ(run.console.out, "");
  EXPECT_EQ(run.console.err, "");
}

TEST(DriverTest, NoArgumentOnATerminalPrintsTheShortUsage) {
  for (const bool terminal : {false, true}) {
    DriverRun run;
    // The flag has to be set on the environment, so this run bypasses Start.
    DriverEnvironment environment = run.Environment();
    environment.standardErrorIsTerminal = terminal;
    run.outcome = RunMorvane({"morvane"}, environment);
    ExpectEarlyEnd(run);
    EXPECT_EQ(run.console.out, "");
    EXPECT_EQ(run.console.err, terminal ? "usage: morvane CODE FLAGS [CODE FLAGS]... (morvane --help for more)\n" : "")
        << "terminal " << terminal;
  }
}

// Each option alone prints to standard output, touches no device and ends
// with status 0.
TEST(DriverTest, LoneOptionsPrintAndEndWithStatusZero) {
  CapturingConsole help;
  PrintHelp(help);
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"--help"}, help.out},
      {{"-h"}, help.out},
      {{"--version"}, "morvane 3.0.3\n"},
      {{"--keys"}, FormatKeyList()},
      // The words alone: help is the key name of usage 0x75, yet alone it
      // never programmed anything.
      {{"help"}, help.out},
      {{"Help"}, help.out},
      {{"VERSION"}, "morvane 3.0.3\n"},
      {{"keys"}, FormatKeyList()},
      {{"--keys", "enter"}, FormatKeyList("enter")},
  };
  for (const auto& c : cases) {
    DriverRun run;
    run.Start(c.arguments);
    EXPECT_EQ(run.outcome.status, 0) << c.arguments[0];
    EXPECT_FALSE(run.outcome.endProcessNow) << c.arguments[0];
    EXPECT_EQ(run.console.out, c.out) << c.arguments[0];
    EXPECT_EQ(run.console.err, "") << c.arguments[0];
    EXPECT_EQ(run.log.lines(), (std::vector<std::string>{"CVarnel", "~CVarnel"})) << c.arguments[0];
    EXPECT_EQ(run.host.sendInputCalls, 0) << c.arguments[0];
  }
  EXPECT_FALSE(help.out.empty());
  EXPECT_NE(FormatKeyList("enter"), FormatKeyList());
}

TEST(DriverTest, KeyListOfAWordNoNameHoldsEndsWithStatusOne) {
  DriverRun run;
  run.Start({"--keys", "zzz"});
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_FALSE(run.outcome.endProcessNow);
  EXPECT_EQ(run.console.out, "");
  EXPECT_EQ(run.console.err, "no key name holds 'zzz' (morvane --keys lists every name)\n");
}

// A leading -- is dropped: the same run as without it, and after it a word
// is a key name again.
TEST(DriverTest, DoubleDashBeforeThePairs) {
  DriverRun plain;
  plain.Start({"a", "n", "0", "n"});
  DriverRun dashed;
  dashed.Start({"--", "a", "n", "0", "n"});
  EXPECT_EQ(dashed.outcome.status, 0);
  EXPECT_EQ(dashed.log.lines(), plain.log.lines());
  EXPECT_EQ(dashed.console.err, plain.console.err);
  EXPECT_GT(dashed.host.sendInputCalls, 0);

  DriverRun word;
  word.Start({"--", "help", "n", "0", "n"});
  DriverRun code;
  code.Start({"117", "n", "0", "n"});
  EXPECT_EQ(word.outcome.status, 0);
  EXPECT_EQ(word.console.out, "");
  EXPECT_EQ(word.log.lines(), code.log.lines());

  // Nothing after it: the end of a run without arguments.
  DriverRun alone;
  alone.Start({"--"});
  ExpectEarlyEnd(alone);
  EXPECT_EQ(alone.console.err, "");
}

// An option that is not alone, an unknown name, a name as a value: the
// usage text, and nothing touched.
TEST(DriverTest, RefusedWordsEndEarly) {
  // Only the reason and the "Usage:" line after it are compared, so the body of the usage text can
  // change without touching these cases.
  const struct {
    std::vector<std::string> arguments;
    const char* firstLine;
  } cases[] = {
      {{"--help", "4", "n"}, "--help stands alone on the command line: morvane --help\n"},
      {{"4", "n", "--version"}, "--version stands alone on the command line: morvane --version\n"},
      {{"--hlep"}, "unknown option '--hlep' (morvane --help lists the options)\n"},
      {{"entr", "n"}, "unknown key name 'entr'; did you mean 'enter'? (morvane --keys lists every name)\n"},
      {{"4", "n", "esc", "x"}, "a stack-clear time needs a number, not the key name 'esc'\n"},
  };
  for (const auto& c : cases) {
    DriverRun run;
    run.Start(c.arguments);
    ExpectEarlyEnd(run);
    EXPECT_EQ(run.console.err.rfind(std::string(c.firstLine) + "Usage:\n", 0), 0U) << run.console.err;
    EXPECT_EQ(run.console.out, "");
  }
}

// A step time the LED signal could not keep in an hour ends the run before
// the library is asked for devices: with a device attached or none.
TEST(DriverTest, AStepTimeTooLongEndsEarlyOnEitherRoad) {
  for (const bool attached : {true, false}) {
    SCOPED_TRACE(attached ? "a device attached" : "no device");
    DriverRun run;
    if (attached) run.devices.devices.push_back(Device(0x41, 7));
    run.Start({"4", "s", "0", "n", "30000", "t"});
    ExpectEarlyEnd(run);
    EXPECT_EQ(run.console.err.rfind("a step time of 30000 ms makes the 19-byte signal last over an hour; the largest "
                                    "step time for it is 23375 ms\nUsage:\n",
                                    0),
              0U)
        << run.console.err;
    EXPECT_EQ(run.console.out, "");
  }
}

TEST(DriverTest, EmptyArgumentVectorEndsSilently) {
  DriverRun run;
  // Start would add a program name, so the empty vector goes in directly.
  run.outcome = RunSimulated({}, run.devices, run.host, run.log, run.console);
  ExpectEarlyEnd(run);
  EXPECT_EQ(run.console.out + run.console.err, "");
}

// A command line that leaves no contact to send says why, read back from
// what was typed, on standard error whatever the terminal.
TEST(DriverTest, OnlyValuePairsEndWithoutEntries) {
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } cases[] = {
      {{"0", "shift"},
       "nothing to send: the 't' in 'shift' made '0 shift' a step-time setting; for the Shift key alone write '0 s', "
       "for the key name use 'leftshift n'\n"},
      {{"0", "ctrl+c"},
       "nothing to send: the 't' in 'ctrl+c' made '0 ctrl+c' a step-time setting; for the Ctrl key alone write '0 "
       "c', for the key name use 'leftctrl n'\n"},
      {{"0", "enter"},
       "nothing to send: the 't' in 'enter' made '0 enter' a step-time setting; for the key name use 'enter n'\n"},
      {{"0", "tab"},
       "nothing to send: the 't' in 'tab' made '0 tab' a step-time setting; for the key name use 'tab n'\n"},
      {{"30", "b"}, "nothing to send: '30 b' is a bounce-time setting; to send the key b on a contact, write 'b n'\n"},
      {{"20", "bd"}, "nothing to send: the 'b' in 'bd' made '20 bd' a bounce-time setting\n"},
      {{"0", "Sx"},
       "nothing to send: the 'x' in 'Sx' made '0 Sx' a stack-clear-time setting; for the right Shift key alone write "
       "'0 S'\n"},
      {{"0", "cst"},
       "nothing to send: the 't' in 'cst' made '0 cst' a step-time setting; for left Ctrl+left Shift alone write '0 "
       "cs'\n"},
      // A second value letter takes the pair before as well.
      {{"10", "t", "4", "n", "20", "bb"},
       "nothing to send: every pair became a setting ('10 t' a step time of 10 ms, '20 bb' a bounce time of 20 ms, "
       "'4 n' a bounce time of 4 ms)\n"},
  };
  for (const auto& c : cases) {
    for (const bool terminal : {false, true}) {
      DriverRun run;
      DriverEnvironment environment = run.Environment();
      environment.standardErrorIsTerminal = terminal;
      environment.progressOnTerminal = terminal;
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.begin(), "morvane");
      run.outcome = RunMorvane(arguments, environment);
      ExpectEarlyEnd(run);
      EXPECT_EQ(run.console.err, WrapText(c.err, terminal ? kTerminalColumns : SIZE_MAX)) << c.arguments[1];
      const bool debug = c.arguments[1] == "bd";
      EXPECT_EQ(run.console.out, debug ? "morvane version 3.0.3\n" : "");
    }
  }
}

TEST(DriverTest, IllegalNumberPrintsUsageThenBanner) {
  DriverRun run;
  // The first pair has already turned debug on when the second one fails, so the banner reaches
  // standard output while the error and the usage go to standard error.
  run.Start({"4", "d", "#abc"});
  ExpectEarlyEnd(run);
  EXPECT_EQ(run.console.err.rfind("illegal key code 1\nUsage:\n", 0), 0u);
  EXPECT_EQ(run.console.out, "morvane version 3.0.3\n");
}

TEST(DriverTest, BannerUsesTheProgramNameAsGiven) {
  DriverRun run;
  // The pair gives a value and debug but no entry, so the banner is the only output. It repeats
  // the first argument whole, directory and extension included.
  run.outcome = RunSimulated({"/opt/tools/morvane.exe", "5", "bd"}, run.devices, run.host, run.log, run.console);
  EXPECT_EQ(run.console.out, "/opt/tools/morvane.exe version 3.0.3\n");
}

TEST(DriverTest, TypicalRunMakesExactlyTheseCalls) {
  DriverRun run;
  SimulatedDevice device = Device(0x41, 7);
  // The run reads this address back, which shows in the log as "AccessEEPROM 0 3 -1 -> 0": device
  // 0, address 3, -1 in place of a value to write, result 0.
  device.memory[3] = 0;  // one contact
  run.devices.devices.push_back(device);
  run.Start({"4", "s", "0", "n"});

  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_FALSE(run.outcome.endProcessNow);
  EXPECT_FALSE(run.devices.libraryAlive);
  EXPECT_EQ(run.console.out + run.console.err, "");

  std::vector<std::string> expected = {
      "CVarnel",
      "OpenHalvorn -> 1",
      "GetUSBType 0 -> 65",
      "GetVersion 0 -> 7",
      "ResetDevice 0 -> 0",
      "AccessEEPROM 0 0 -1 -> 0",
      "AccessEEPROM 0 0 -1 -> 0",
      "AccessEEPROM 0 3 -1 -> 0",
      "SetLED 0 3 15 -> 0",
  };
  // Eight entries of two bytes, modifier then key. "4 s" gives 0x02 and 4; "0 n" gives 0 and 0,
  // and the six entries not given are zero as well.
  const int values[16] = {0x02, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The configuration goes out in two identical passes. Each writes addresses 24 to 39 in rising
  // order and then a 0 to address 40, which makes 34 writes in all.
  for (int pass = 0; pass < 2; ++pass) {
    for (int address = 24; address < 40; ++address) {
      expected.push_back("AccessEEPROM 0 " + std::to_string(address) + " " + std::to_string(values[address - 24]) +
                         " -> 0");
    }
    expected.push_back("AccessEEPROM 0 40 0 -> 0");
  }
  expected.push_back("~CVarnel");
  // The log is compared whole, so an extra, missing or reordered device call fails the test even
  // when the memory ends up the same.
  EXPECT_EQ(run.log.lines(), expected);
}

TEST(DriverTest, NoSupportedDeviceEndsWithStatusOne) {
  DriverRun run;
  // Two devices are attached but neither has a type the run accepts. The count alone chooses the
  // road: with 2 found, the run ends with an error and does not turn to the keyboard LEDs.
  run.devices.devices = {Device(0x10, 1), Device(0x43, 2)};
  run.Start({"4", "sd", "0", "n"});
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_FALSE(run.outcome.endProcessNow);
  EXPECT_FALSE(run.devices.libraryAlive);
  EXPECT_EQ(run.console.out, "morvane version 3.0.3\nOpenHalvorn found 2 devices\n");
  EXPECT_EQ(run.console.err, "no valid device found\n");
  EXPECT_FALSE(run.Called("ResetDevice"));
  EXPECT_TRUE(run.devices.accesses.empty());
}

TEST(DriverTest, FailedWritesMakeStatusOne) {
  DriverRun run;
  run.devices.devices.push_back(Device(0x41, 7));
  // The device is found and accepted as in the typical run, so the status of 1 can come only from
  // the failed writes.
  run.devices.failAllWrites = true;
  run.Start({"4", "s", "0", "n"});
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_FALSE(run.devices.libraryAlive);
  EXPECT_NE(run.console.err.find("Write error"), std::string::npos);
}

// A value pair's number, or an entry a second value letter took back, never
// reaches the device as a key: not through the key table of a 0x42 device
// (all 48 entries written, entry k at 16 + 2k) and not in the LED message.
TEST(DriverTest, ValuePairNumbersNeverReachTheDevice) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"4", "s", "0", "n", "5", "rc", "0", "n", "30", "b"},
      {"20", "t", "4", "s", "0", "n", "30", "b"},
      {"4", "s", "0", "n", "7", "T"},
      {"4", "s", "0", "n", "9", "x"},
      {"4", "n", "7", "n", "20", "bb"},
      {"4", "n", "0", "n", "20", "bsr"},
      {"1", "n", "2", "n", "3", "n", "4", "n", "5", "n", "6", "n", "7", "n", "8", "n", "9", "n", "30", "b"},
  };
  for (const std::vector<std::string>& arguments : commandLines) {
    const std::string label = arguments[arguments.size() - 2] + " " + arguments.back();
    KeyConfig expected;
    CapturingConsole parserConsole;
    // The parser takes the words without a program name, while Start adds one for the two runs
    // below.
    ASSERT_TRUE(ParseCommandLine(arguments, expected, parserConsole)) << label;
    // The parser's own count marks where the blank entries begin, so the cases need no count of
    // their own. Entries from this index up must be blank on both roads.
    const int given = expected.entryCount;

    DriverRun direct;
    direct.devices.devices.push_back(Device(0x42, 1));
    direct.Start(arguments);
    ASSERT_EQ(direct.outcome.status, 0) << label;
    const std::array<int, kSimulatedMemorySize>& memory = direct.devices.devices[0].memory;
    for (int entry = given; entry < kMaxEntries; ++entry) {
      EXPECT_EQ(memory[static_cast<size_t>(16 + 2 * entry)], 0) << label << ", entry " << entry;
      // For entry 8 this is address 17 + 16 = 33, which is expected to hold 255. The second byte
      // of every other blank entry is 0.
      EXPECT_EQ(memory[static_cast<size_t>(17 + 2 * entry)], entry == 8 ? 255 : 0) << label << ", entry " << entry;
    }

    // The same words with no device attached take the LED road, so one command line is checked on
    // both.
    DriverRun led;
    led.Start(arguments);
    ASSERT_EQ(led.outcome.status, 0) << label;
    const LedReception reception = DecodeLedTimeline(led.host.timeline);
    // Up to 8 entries fit in 19 bytes, and more than 8 take 16 bytes more. The command line with
    // nine keys is the one that needs the long form.
    ASSERT_EQ(reception.bytes.size(), given <= 8 ? 19u : 35u) << label;
    // Entry i's modifier byte: 2 + 2i up to entry 7, 19 + 2(i - 8) from 8.
    const int carried = given <= 8 ? 8 : 16;
    for (int entry = given; entry < carried; ++entry) {
      // Entry 7 ends at byte 2 + 14 + 1 = 17 and entry 8 starts at byte 19, so byte 18 belongs to
      // no entry and is not checked here. Entry 15 ends at byte 34, the last of 35.
      const size_t at = static_cast<size_t>(entry < 8 ? 2 + 2 * entry : 19 + 2 * (entry - 8));
      EXPECT_EQ(reception.bytes[at], 0) << label << ", entry " << entry;
      EXPECT_EQ(reception.bytes[at + 1], 0) << label << ", entry " << entry;
    }
  }
}

TEST(DriverTest, LedRoadWithDebugPrintsBannerCountAndByteLines) {
  for (const int count : {0, -3}) {
    DriverRun run;
    run.devices.countOverride = count;
    run.Start({"4", "s", "0", "nd", "1", "t"});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_FALSE(run.devices.libraryAlive);
    std::string expected = "morvane version 3.0.3\nOpenHalvorn found " + std::to_string(count) + " devices\n";
    const int bytes[19] = {0x40, 10, 2, 4};
    for (int p = 0; p < 19; ++p) {
      char line[32];
      std::snprintf(line, sizeof line, "%02d: %03d [%02x]\n", p, bytes[p], bytes[p]);
      expected += line;
    }
    EXPECT_EQ(run.console.out, expected);
    EXPECT_EQ(run.console.err, "");
    // The library object goes only after the signal.
    EXPECT_EQ(run.log.lines().back(), "~CVarnel");
    EXPECT_FALSE(run.Called("GetUSBType"));
  }
}

// A signal that had to stop says why on standard error, ends with its own
// status, leaves the locks off and still destroys the library object.
TEST(DriverTest, LedSignalThatStoppedEarly) {
  const struct {
    const char* what;
    int interruptAtCall;
    int interruptStatus;
    int strayAfterCall;
    int ignoreFromCall;
    int status;
    const char* err;
    int keyboardGoneFromCall;
  } cases[] = {
      {"Ctrl+C", 20, 130, 0, 0, 130, kInterruptedMessage, 0},
      {"SIGTERM", 20, 143, 0, 0, 143, kInterruptedMessage, 0},
      {"SIGHUP", 20, 129, 0, 0, 129, kInterruptedMessage, 0},
      {"a person presses Caps Lock", 0, 0, 20, 0, 1, kDisturbedMessage, 0},
      {"a batch the host ignored", 0, 0, 0, 4, 1, kNotAppliedMessage, 0},
      {"a keyboard gone", 0, 0, 0, 0, 1, kKeyboardGoneMessage, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriverRun run;
    run.host.interruptAtCall = c.interruptAtCall;
    run.host.interruptStatus = c.interruptStatus;
    if (c.strayAfterCall > 0) run.host.strays.push_back({c.strayAfterCall, Lock::kCaps});
    run.host.ignoreFromCall = c.ignoreFromCall;
    run.host.keyboardGoneFromCall = c.keyboardGoneFromCall;
    run.Start({"4", "s", "0", "nd"});
    EXPECT_EQ(run.outcome.status, c.status);
    EXPECT_EQ(run.console.err, c.err);
    EXPECT_EQ(run.console.out.rfind("morvane version 3.0.3\nOpenHalvorn found 0 devices\n00: 064 [40]\n", 0), 0u);
    EXPECT_FALSE(run.devices.libraryAlive);
    EXPECT_EQ(run.log.lines().back(), "~CVarnel");
    if (c.ignoreFromCall == 0) {
      EXPECT_FALSE(run.host.locks[0] || run.host.locks[1] || run.host.locks[2]);
    }
  }
}

// What a terminal shows before the note for 4 s 0 n: nothing differs.
constexpr const char* kShiftAPreview =
    "the key device will get, through the keyboard lights:\n"
    "  contact 0: press left Shift+a, release nothing\n"
    "  bounce time 10 ms (none given); step time 100 ms\n";

// On a terminal the LED road tells the user what it does on standard error;
// standard output stays what it is without one.
TEST(DriverTest, ProgressOnATerminalLeavesStandardOutputAlone) {
  std::string outputs[2];
  std::string errors[2];
  for (const bool terminal : {false, true}) {
    DriverRun run;
    DriverEnvironment environment = run.Environment();
    environment.progressOnTerminal = terminal;
    EXPECT_EQ(RunMorvane({"morvane", "4", "s", "0", "nd"}, environment).status, 0);
    outputs[terminal ? 1 : 0] = run.console.out;
    errors[terminal ? 1 : 0] = run.console.err;
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(
      errors[1].rfind(std::string(kShiftAPreview) + "signalling 19 bytes on the keyboard lock lights, about 16 s;", 0),
      0u)
      << errors[1];
  EXPECT_NE(errors[1].find("19 of 19 bytes sent"), std::string::npos);
  // The live line erased (it ends in a carriage return), then what to do
  // next.
  const std::string closing = std::string(kSignalOutNote) + "check it with: morvane check 4 s 0 nd\n";
  EXPECT_EQ(errors[1].substr(errors[1].size() - closing.size() - 1), "\r" + closing);
}

// A signal that did not get out whole gets no word of checking the contacts
// on a terminal, only the reason it stopped.
TEST(DriverTest, NoCheckingNoteOnATerminalWhenTheSignalStopped) {
  DriverRun run;
  run.host.interruptAtCall = 20;
  DriverEnvironment environment = run.Environment();
  environment.progressOnTerminal = true;
  EXPECT_EQ(RunMorvane({"morvane", "4", "s", "0", "n"}, environment).status, 130);
  const CapturingConsole& console = run.console;
  const std::string interrupted = kInterruptedMessage;
  ASSERT_GE(console.err.size(), interrupted.size());
  EXPECT_EQ(console.err.substr(console.err.size() - interrupted.size()), interrupted);
  EXPECT_EQ(console.err.find(kSignalOutNote), std::string::npos);
}

// On a terminal the end names the lights that were on before the run, which
// the signal leaves off; off a terminal, and with none on, nothing is said.
TEST(DriverTest, TheEndNamesTheLightsThatWereOnBefore) {
  const struct {
    bool locks[3];
    bool terminal;
    const char* note;  // null: none
  } cases[] = {
      {{false, true, false},
       true,
       "Num Lock was on before the run; the signal leaves it off: press Num Lock to turn it back on\n"},
      {{true, true, true},
       true,
       "Caps Lock, Num Lock and Scroll Lock were on before the run; the signal leaves them off: press each to turn it "
       "back on\n"},
      {{false, false, false}, true, nullptr},
      {{false, true, false}, false, nullptr},
  };
  for (const auto& c : cases) {
    DriverRun run;
    for (int i = 0; i < 3; ++i) run.host.locks[i] = c.locks[i];
    DriverEnvironment environment = run.Environment();
    environment.progressOnTerminal = c.terminal;
    EXPECT_EQ(RunMorvane({"morvane", "4", "s", "0", "n", "1", "t"}, environment).status, 0);
    const std::string& err = run.console.err;
    if (c.note == nullptr) {
      EXPECT_EQ(err.find("before the run"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find(std::string(c.note) + kSignalOutNote), std::string::npos) << err;
    }
  }
}

// A console that takes nothing while held, as a terminal on hold (Ctrl+S)
// or a pipe nobody reads: a write waits until it is let go.
class HeldConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view text) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the mutex, so LetGo can get in while a write is blocked. The condition is
    // checked again on each wake-up.
    changed_.wait(lock, [this] { return !held_; });
    (stream == ConsoleStream::kOut ? out : err).append(text);
  }
  void Hold() {
    // Waits for a write that is already appending. Once Hold returns, no more text arrives until
    // LetGo.
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void LetGo() {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  std::string out;  // read once the run is over
  std::string err;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
};

// The simulated host, telling when the run closes it.
class WatchedHost : public SimulatedHost {
 public:
  // The promise must outlive the host and serve just one, since set_value throws when called
  // twice. This is also why the class cannot be copied.
  WatchedHost(SimulatedHostState& state, CallLog& log, StopRequest* stop, std::promise<void>& closed)
      : SimulatedHost(state, log, stop), closed_(closed) {}
  WatchedHost(const WatchedHost&) = delete;
  WatchedHost& operator=(const WatchedHost&) = delete;
  ~WatchedHost() override { closed_.set_value(); }

 private:
  std::promise<void>& closed_;
};

// The output of the signal never holds it up: with standard output and
// error held from the moment the keyboard host opens, the whole signal goes
// out and the host is closed; once let go, the held output arrives whole
// and in order.
TEST(DriverTest, HeldOutputHoldsUpNoSignal) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    SimulatedDeviceSet devices;
    SimulatedHostState host;
    CallLog log;
    HeldConsole held;
    std::promise<void> closed;
    std::future<void> hostClosed = closed.get_future();
    DriverEnvironment environment;
    environment.makeLibrary = [&devices, &log]() -> std::unique_ptr<CVarnel> {
      return std::make_unique<SimulatedVarnel>(devices, log);
    };
    environment.openKeyboardHost = [&](const KeyboardHostRequest& request,
                                       std::string&) -> std::unique_ptr<KeyboardHost> {
      held.Hold();
      return std::make_unique<WatchedHost>(host, log, request.stop, closed);
    };
    environment.progressOnTerminal = terminal;
    environment.console = &held;
    int status = -1;
    std::thread run([&] { status = RunMorvane({"morvane", "4", "s", "0", "nd"}, environment).status; });
    const bool closedWhileHeld = hostClosed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    held.LetGo();
    run.join();
    EXPECT_TRUE(closedWhileHeld) << "the signal waited for its output";
    EXPECT_EQ(status, 0);
    const LedReception reception = DecodeLedTimeline(host.timeline);
    EXPECT_TRUE(reception.complete);
    std::vector<uint8_t> message(19, 0);
    message[0] = 0x40;
    message[1] = 10;
    message[2] = 2;
    message[3] = 4;
    EXPECT_EQ(reception.bytes, message);
    std::string expected = "morvane version 3.0.3\nOpenHalvorn found 0 devices\n";
    for (int p = 0; p < 19; ++p) {
      char line[32];
      std::snprintf(line, sizeof line, "%02d: %03d [%02x]\n", p, message[static_cast<size_t>(p)],
                    message[static_cast<size_t>(p)]);
      expected += line;
    }
    EXPECT_EQ(held.out, expected);
    if (terminal) {
      EXPECT_EQ(held.err.rfind(
                    std::string(kShiftAPreview) + "signalling 19 bytes on the keyboard lock lights, about 16 s;", 0),
                0u)
          << held.err;
      const std::string closing = std::string(kSignalOutNote) + "check it with: morvane check 4 s 0 nd\n";
      EXPECT_EQ(held.err.substr(held.err.size() - closing.size()), closing);
    } else {
      EXPECT_EQ(held.err, "");
    }
  }
}

TEST(DriverTest, RefusedInputEndsWithStatusOne) {
  DriverRun run;
  run.host.refuseFromCall = 3;
  run.Start({"4", "s", "0", "n"});
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_EQ(run.console.err, "keyboard input refused by the host\n");
  EXPECT_FALSE(run.devices.libraryAlive);
  // The refused call is also the last one: the run neither tries again nor sends clean-up input to
  // a host that takes none.
  EXPECT_EQ(run.host.sendInputCalls, 3);
}

// A run whose library object or keyboard host differs from the plain
// simulated ones.
struct CustomRun {
  SimulatedDeviceSet devices;
  CallLog log;
  CapturingConsole console;

  template <typename Library>
  DriverEnvironment Environment(
      std::function<std::unique_ptr<KeyboardHost>(const KeyboardHostRequest&, std::string&)> openKeyboardHost) {
    DriverEnvironment environment;
    environment.makeLibrary = [this]() -> std::unique_ptr<CVarnel> { return std::make_unique<Library>(devices, log); };
    environment.openKeyboardHost = std::move(openKeyboardHost);
    environment.console = &console;
    return environment;
  }
};

// A simulated host on which a second stop request comes at the end of every
// host call from secondAtCall on: a person who presses Ctrl+C while the tool
// cleans up after a SIGTERM.
class StoppedTwiceHost : public SimulatedHost {
 public:
  StoppedTwiceHost(SimulatedHostState& state, CallLog& log, StopRequest& stop, int secondAtCall, int secondStatus)
      : SimulatedHost(state, log, &stop),
        state_(state),
        stop_(stop),
        secondAtCall_(secondAtCall),
        secondStatus_(secondStatus) {}

  // Each override lets the base class act first, which counts the call and may raise the first
  // request, and only then raises the second. This order holds even when both are set for the same
  // call, as with 33 and 33 below.
  int16_t GetKeyState(int virtualKey) override {
    const int16_t state = SimulatedHost::GetKeyState(virtualKey);
    Second();
    return state;
  }
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    const unsigned injected = SimulatedHost::SendInput(count, records, recordSize);
    Second();
    return injected;
  }
  void Sleep(uint32_t milliseconds) override {
    SimulatedHost::Sleep(milliseconds);
    Second();
  }

 private:
  void Second() {
    // From secondAtCall on the request is raised again at each host call, so the clean-up is
    // disturbed all the way through and not just once.
    if (state_.hostCalls >= secondAtCall_) stop_.Raise(secondStatus_);
  }

  SimulatedHostState& state_;
  StopRequest& stop_;
  int secondAtCall_;
  int secondStatus_;
};

// The first stop request sets the status the run ends with, and a second one
// during the clean-up changes nothing the clean-up does.
TEST(DriverTest, SecondStopRequestKeepsTheFirstOnesStatus) {
  const struct {
    const char* what;
    int firstAtCall;
    int firstStatus;
    int secondAtCall;
    int secondStatus;
  } cases[] = {
      {"SIGTERM, then Ctrl+C during the clean-up", 20, 143, 21, 130},
      {"Ctrl+C, then SIGTERM during the clean-up", 20, 130, 21, 143},
      {"SIGTERM, then Ctrl+C at once", 33, 143, 33, 130},
      {"SIGHUP while a symbol stands, then SIGTERM", 41, 129, 44, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same stop with no second request: the clean-up to match.
    DriverRun once;
    once.host.interruptAtCall = c.firstAtCall;
    once.host.interruptStatus = c.firstStatus;
    once.Start({"4", "s", "0", "n"});
    ASSERT_EQ(once.outcome.status, c.firstStatus);

    CustomRun run;
    SimulatedHostState host;
    host.interruptAtCall = c.firstAtCall;
    host.interruptStatus = c.firstStatus;
    const DriverOutcome outcome = RunMorvane(
        {"morvane", "4", "s", "0", "n"},
        run.Environment<SimulatedVarnel>([&](const KeyboardHostRequest& request, std::string& /*whyNot*/) {
          return std::make_unique<StoppedTwiceHost>(host, run.log, *request.stop, c.secondAtCall, c.secondStatus);
        }));
    EXPECT_EQ(outcome.status, c.firstStatus);
    EXPECT_EQ(run.console.err, once.console.err);
    EXPECT_EQ(run.log.lines(), once.log.lines());
    EXPECT_FALSE(host.locks[0] || host.locks[1] || host.locks[2]);
    EXPECT_EQ(HeldMessageLength(DecodeLedTimeline(host.timeline)), 0);
  }
}

TEST(DriverTest, MissingKeyboardHostIsReported) {
  CustomRun run;
  const DriverOutcome outcome = RunMorvane(
      {"morvane", "4", "s"}, run.Environment<SimulatedVarnel>([](const KeyboardHostRequest& /*request*/,
                                                                 std::string& whyNot) -> std::unique_ptr<KeyboardHost> {
        whyNot = "no X display";
        return nullptr;
      }));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(outcome.endProcessNow);
  EXPECT_EQ(run.console.err, "no keyboard host available: no X display\n");
  EXPECT_FALSE(run.devices.libraryAlive);
}

class ThrowingVarnel : public SimulatedVarnel {
 public:
  using SimulatedVarnel::SimulatedVarnel;
  // This is the first call the driver makes on the library object, so the exception comes before a
  // road is chosen and the host factory in the test below is not reached.
  int OpenHalvorn() override { throw std::runtime_error("device library failed"); }
};

TEST(DriverTest, GuardedRunTurnsAnExceptionIntoStatusOne) {
  CustomRun run;
  const DriverOutcome outcome = RunMorvaneGuarded(
      {"morvane", "4", "s"},
      run.Environment<ThrowingVarnel>(
          [](const KeyboardHostRequest&, std::string&) -> std::unique_ptr<KeyboardHost> { return nullptr; }));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(outcome.endProcessNow);
  EXPECT_EQ(run.console.err, "morvane: device library failed\n");
  EXPECT_FALSE(run.devices.libraryAlive);  // unwinding destroyed it
}

// A terminal's console for the runs below: keeps standard error and notes how
// many key batches had gone down when the lines on what differs came (they
// come from the run's own thread, before the signal's output thread starts).
class DeliveryTerminal : public Console {
 public:
  explicit DeliveryTerminal(const SimulatedHostState& host) : host_(host) {}
  void Write(ConsoleStream stream, std::string_view text) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (stream == ConsoleStream::kOut) return;
    if (text.find("otherwise than typed") != std::string_view::npos) batchesBeforeDifferences = host_.sendInputCalls;
    err += text;
  }
  std::string Err() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return err;
  }
  int batchesBeforeDifferences = -1;

 private:
  const SimulatedHostState& host_;
  std::mutex mutex_;
  std::string err;
};

// On a terminal, a command line the device gets otherwise than typed shows
// what differs before the first key goes down, then pauses 5 s, counted down
// on the live line; one the device gets as typed starts at once. Every line
// fits in 80 columns.
TEST(DriverTest, WhatDiffersComesFirstAndPausesTheSignal) {
  for (const bool differs : {false, true}) {
    SCOPED_TRACE(differs ? "differs" : "as typed");
    DriverRun run;
    DeliveryTerminal terminal(run.host);
    DriverEnvironment environment = run.Environment();
    environment.progressOnTerminal = true;
    environment.standardErrorIsTerminal = true;
    environment.console = &terminal;
    const DriverOutcome outcome = RunMorvane({"morvane", "a", "n", differs ? "0x1A" : "0", "n"}, environment);
    EXPECT_EQ(outcome.status, 0);
    const std::string err = terminal.Err();
    EXPECT_EQ(
        err.rfind("the key device will get, through the keyboard lights:\n  contact 0: press a, release nothing\n", 0),
        0u)
        << err;
    // The sleeps before the first key batch: the pause, or none.
    uint64_t pausedMs = 0;
    for (const std::string& line : run.log.lines()) {
      if (line.rfind("SendInput", 0) == 0) break;
      if (line.rfind("Sleep ", 0) == 0) pausedMs += std::stoul(line.substr(6));
    }
    if (differs) {
      EXPECT_EQ(terminal.batchesBeforeDifferences, 0);
      EXPECT_NE(err.find("what the device gets otherwise than typed:\n  '0x1A' is read as 0: 'x1A' after the"),
                std::string::npos)
          << err;
      // The countdown's states in between may be skipped: the simulated
      // host's waits take no time.
      EXPECT_NE(err.find(" s; Ctrl+C now stops with no light changed"), std::string::npos) << err;
      EXPECT_EQ(pausedMs, kDifferencePauseMs);
    } else {
      EXPECT_EQ(terminal.batchesBeforeDifferences, -1);
      EXPECT_EQ(err.find("starting in"), std::string::npos) << err;
      EXPECT_EQ(pausedMs, 0u);
    }
    EXPECT_TRUE(DecodeLedTimeline(run.host.timeline).complete);
    for (size_t start = 0; start < err.size();) {
      const size_t end = std::min(err.find_first_of("\r\n", start), err.size());
      EXPECT_LE(end - start, 80u) << err.substr(start, end - start);
      start = end + 1;
    }
  }
}

// A stop during the pause ends the run with the stop's status before any
// light changed, and says so.
TEST(DriverTest, StopDuringThePauseChangesNoLight) {
  DriverRun run;
  run.host.locks[1] = true;  // Num Lock on: even the clearing press must not come
  run.host.interruptAtCall = 3;
  DeliveryTerminal terminal(run.host);
  DriverEnvironment environment = run.Environment();
  environment.progressOnTerminal = true;
  environment.standardErrorIsTerminal = true;
  environment.console = &terminal;
  const DriverOutcome outcome = RunMorvane({"morvane", "4", "shift", "a", "n"}, environment);
  EXPECT_EQ(outcome.status, 130);
  EXPECT_EQ(run.host.sendInputCalls, 0);
  EXPECT_TRUE(run.host.timeline.empty());
  EXPECT_TRUE(run.host.locks[1]);
  const std::string err = terminal.Err();
  EXPECT_NE(err.find("'4 shift' is a setting"), std::string::npos) << err;
  EXPECT_NE(err.find(" s; Ctrl+C now stops with no light changed"), std::string::npos) << err;
  // Wrapped to the terminal: the words with the line ends as blanks.
  std::string words = err;
  std::replace(words.begin(), words.end(), '\n', ' ');
  const std::string message =
      "interrupted before the signal: no light was changed; the device did not get the configuration ";
  EXPECT_EQ(words.substr(words.size() - message.size()), message) << err;
}

// A stop during the signal says at once, on the live line, that the lights
// are being switched off and for how long; then the closing message.
TEST(DriverTest, StopDuringTheSignalSaysItIsStopping) {
  DriverRun run;
  run.host.interruptAtCall = 20;
  DeliveryTerminal terminal(run.host);
  DriverEnvironment environment = run.Environment();
  environment.progressOnTerminal = true;
  environment.standardErrorIsTerminal = true;
  environment.console = &terminal;
  const DriverOutcome outcome = RunMorvane({"morvane", "a", "n", "0", "n", "3000", "t"}, environment);
  EXPECT_EQ(outcome.status, 130);
  const std::string err = terminal.Err();
  const size_t stopping = err.find("\r  stopping: switching the lock lights off safely, about ");
  ASSERT_NE(stopping, std::string::npos) << err;
  EXPECT_LT(stopping, err.find("interrupted: the keyboard locks are off again")) << err;
}

// A simulated host that knows the desktop and the keyboards: it may see the
// lock key behind a stray change, and find a keyboard asleep from a call on.
class AdvisingHost : public SimulatedHost {
 public:
  AdvisingHost(SimulatedHostState& state, CallLog& log, StopRequest* stop, HostAdvice advice, bool seesKeys,
               int asleepFromCall)
      : SimulatedHost(state, log, stop),
        state_(state),
        advice_(std::move(advice)),
        seesKeys_(seesKeys),
        asleepFromCall_(asleepFromCall) {}
  Disturbance CheckDisturbance() override {
    if (asleepFromCall_ > 0 && state_.hostCalls >= asleepFromCall_) return Disturbance::kKeyboardAsleep;
    const Disturbance seen = SimulatedHost::CheckDisturbance();
    return seesKeys_ && seen == Disturbance::kStrayChange ? Disturbance::kLockKeyPressed : seen;
  }
  HostAdvice Advice() const override { return advice_; }
  std::optional<LockLevels> DesktopLocks() override { return desktopLocks; }

  std::optional<LockLevels> desktopLocks;

 private:
  const SimulatedHostState& state_;
  HostAdvice advice_;
  bool seesKeys_;
  int asleepFromCall_;
};

// What the host knew of the desktop and the keyboards shapes the message
// after a stop; each still says the device did not get the configuration.
TEST(DriverTest, MessagesSayWhatDisturbedTheSignal) {
  const HostAdvice sway = SwayAdvice();
  const HostAdvice sleepy = SleepyKeyboardAdvice();
  const struct {
    const char* what = "";
    HostAdvice advice;
    bool seesKeys = false;
    bool strayCaps = false;
    int asleepFromCall = 0;
    const char* err = "";
  } cases[] = {
      {"lights changed under sway", sway, false, true, 0,
       "keyboard locks changed by someone else during the signal; the device did not get the configuration. On this "
       "desktop (sway) any key pressed changes the lock lights: run morvane again and leave the whole keyboard "
       "alone.\n"},
      {"a lock key seen pressed",
       {},
       true,
       true,
       0,
       "a lock key was pressed during the signal; the device did not get the configuration. Run morvane again and "
       "leave the lock keys alone.\n"},
      {"a lock key seen pressed under sway", sway, true, true, 0,
       "a lock key was pressed during the signal; the device did not get the configuration. On this desktop (sway) "
       "any key pressed changes the lock lights: run morvane again and leave the whole keyboard alone.\n"},
      {"a keyboard asleep that the run could not keep awake", sleepy, false, false, 20,
       "a keyboard slept during the signal; the device did not get the configuration. Run morvane again as root, "
       "which keeps the keyboards awake, or after keeping them awake: echo on | sudo tee "
       "/sys/bus/usb/devices/1-1/power/control\n"},
      {"a keyboard asleep that the run had kept awake",
       {},
       false,
       false,
       20,
       "a keyboard slept during the signal; the device did not get the configuration. Run morvane again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CustomRun run;
    SimulatedHostState state;
    if (c.strayCaps) state.strays.push_back({20, Lock::kCaps});
    const DriverEnvironment environment = run.Environment<SimulatedVarnel>(
        [&](const KeyboardHostRequest& request, std::string&) -> std::unique_ptr<KeyboardHost> {
          return std::make_unique<AdvisingHost>(state, run.log, request.stop, c.advice, c.seesKeys, c.asleepFromCall);
        });
    const DriverOutcome outcome = RunMorvane({"morvane", "4", "s", "0", "n"}, environment);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(run.console.err, c.err);
    EXPECT_FALSE(state.locks[0] || state.locks[1] || state.locks[2]) << "cleaned up";
    EXPECT_LT(state.sendInputCalls, 20) << "stopped early";
  }
}

// After a person's lock key under a Wayland desktop, a terminal hears which
// lock the desktop now holds on while its light is off.
TEST(DriverTest, SaysWhichLockTheDesktopHoldsAfterALockKey) {
  HostAdvice weston;
  weston.waylandDesktop = "weston";
  const struct {
    const char* what = "";
    HostAdvice advice;
    bool terminal = false;
    LockLevels held;
    const char* note = "";
  } cases[] = {
      {"Caps Lock under weston",
       weston,
       true,
       {true, false, false},
       "the desktop (weston) now holds Caps Lock on while its light is off: press Caps Lock twice to bring light "
       "and state together\n"},
      {"Num Lock under weston",
       weston,
       true,
       {false, true, true},
       "the desktop (weston) now holds Num Lock on while its light is off: press Num Lock twice to bring light and "
       "state together\n"},
      {"both",
       weston,
       true,
       {true, true, false},
       "the desktop (weston) now holds Caps Lock and Num Lock on while their lights are off: press each of them "
       "twice to bring lights and state together\n"},
      {"none held", weston, true, {false, false, false}, ""},
      {"not a terminal", weston, false, {true, false, false}, ""},
      {"no Wayland desktop", {}, true, {true, false, false}, ""},
  };
  const std::string message =
      "a lock key was pressed during the signal; the device did not get the configuration. Run morvane again and "
      "leave the lock keys alone.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CustomRun run;
    SimulatedHostState state;
    state.strays.push_back({20, Lock::kCaps});
    DriverEnvironment environment = run.Environment<SimulatedVarnel>(
        [&](const KeyboardHostRequest& request, std::string&) -> std::unique_ptr<KeyboardHost> {
          auto host = std::make_unique<AdvisingHost>(state, run.log, request.stop, c.advice, true, 0);
          host->desktopLocks = c.held;
          return host;
        });
    environment.progressOnTerminal = c.terminal;
    const DriverOutcome outcome = RunMorvane({"morvane", "4", "s", "0", "n"}, environment);
    EXPECT_EQ(outcome.status, 1);
    const size_t at = run.console.err.find(message);
    ASSERT_NE(at, std::string::npos) << run.console.err;
    EXPECT_EQ(run.console.err.substr(at + message.size()), c.note);
  }
}

// The sleeps of a run before its first key batch: the pause, or none.
uint64_t PausedMs(const CallLog& log) {
  uint64_t pausedMs = 0;
  for (const std::string& line : log.lines()) {
    if (line.rfind("SendInput", 0) == 0) break;
    if (line.rfind("Sleep ", 0) == 0) pausedMs += std::stoul(line.substr(6));
  }
  return pausedMs;
}

// On a terminal the table names the layout and notes each key that types
// otherwise there, with no pause; a letter that types another letter gets a
// line among what differs, and the pause. Off a terminal the layout is
// never asked for.
TEST(DriverTest, TheTableSaysWhatTheKeysTypeOnThisLayout) {
  const KeyboardLayout french = FrenchTestLayout();
  const KeyboardLayout german = GermanTestLayout();
  const KeyboardLayout us = UsTestLayout();
  const KeyboardLayout unknown;
  const struct {
    std::vector<std::string> arguments;
    const KeyboardLayout* layout;
    std::vector<std::string> notes;
    std::string difference;
  } cases[] = {
      {{"a", "n", "0", "n"},
       &french,
       {"  contact 0 closes: a, types q here (layout fr)"},
       "  'a' types q on this layout; to type a, write 'q'\n"},
      {{"z", "n", "0", "n"},
       &german,
       {"  contact 0 closes: z, types y here (layout de)"},
       "  'z' types y on this layout; to type z, write 'y'\n"},
      {{"m", "n", "0", "n"}, &french, {"  contact 0 closes: m, types , here (layout fr)"}, ""},
      {{"z", "n", "0", "n"}, &us, {}, ""},
      {{"z", "n", "0", "n"}, &unknown, {}, ""},
  };
  for (const auto& c : cases) {
    for (const bool onTerminal : {false, true}) {
      SCOPED_TRACE(c.arguments[0] + " on " + c.layout->name + (onTerminal ? ", terminal" : ""));
      DriverRun run;
      DeliveryTerminal terminal(run.host);
      DriverEnvironment environment = run.Environment();
      int asked = 0;
      environment.readKeyboardLayout = [&c, &asked] {
        ++asked;
        return *c.layout;
      };
      environment.progressOnTerminal = onTerminal;
      environment.standardErrorIsTerminal = onTerminal;
      environment.console = &terminal;
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.begin(), "morvane");
      EXPECT_EQ(RunMorvane(arguments, environment).status, 0);
      EXPECT_TRUE(DecodeLedTimeline(run.host.timeline).complete);
      const std::string err = terminal.Err();
      if (!onTerminal) {
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(err, "");
        continue;
      }
      EXPECT_EQ(asked, 1);
      std::string block;
      if (!c.notes.empty()) block = LayoutLine(*c.layout) + ":\n";
      for (const std::string& note : c.notes) block += note + "\n";
      const std::string table = "the key device will get, through the keyboard lights:\n  contact 0: press " +
                                c.arguments[0] +
                                ", release nothing\n  bounce time 10 ms (none given); step time 100 ms\n";
      EXPECT_EQ(err.rfind(table + block, 0), 0u) << err;
      if (c.notes.empty()) {
        EXPECT_EQ(err.find("keyboard layout"), std::string::npos) << err;
      }
      if (c.difference.empty()) {
        EXPECT_EQ(err.find("otherwise than typed"), std::string::npos) << err;
        EXPECT_EQ(PausedMs(run.log), 0u);
      } else {
        EXPECT_EQ(err.find(table + block + "what the device gets otherwise than typed:\n" + c.difference), 0u) << err;
        EXPECT_EQ(PausedMs(run.log), kDifferencePauseMs);
      }
    }
  }
}

// morvane --keys on a terminal says what each key types; off one it prints
// what it always did, but finds a key by what it types where no name holds
// the word.
TEST(DriverTest, KeyListSpeaksTheLayout) {
  const KeyboardLayout french = FrenchTestLayout();
  const struct {
    std::vector<std::string> arguments;
    bool onTerminal;
    std::string out;
    int status;
  } cases[] = {
      {{"--keys", "b"}, false, FormatKeyList("b"), 0},
      {{"--keys", "b"}, true, FormatKeyList("b", &french), 0},
      {{"--keys"}, true, FormatKeyList({}, &french), 0},
      {{"--keys", "é"}, false, FormatKeyList("é", &french), 0},
      {{"--keys", "ë"}, false, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back() + (c.onTerminal ? " on a terminal" : ""));
    DriverRun run;
    DriverEnvironment environment = run.Environment();
    environment.readKeyboardLayout = FrenchTestLayout;
    environment.standardErrorIsTerminal = c.onTerminal;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "morvane");
    EXPECT_EQ(RunMorvane(arguments, environment).status, c.status);
    EXPECT_EQ(run.console.out, c.out);
  }
  EXPECT_NE(FormatKeyList("b", &french), FormatKeyList("b"));
  EXPECT_NE(FormatKeyList("é", &french), "");
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

KeyboardSurvey TwoKeyboards() {
  KeyboardSurvey survey;
  ListedKeyboard at;
  at.input = "input3";
  at.name = "AT Translated Set 2 keyboard";
  at.hasLockLights = true;
  ListedKeyboard usb = at;
  usb.input = "input5";
  usb.name = "QEMU USB Keyboard";
  usb.stablePaths = {"/dev/input/by-id/usb-QEMU-event-kbd"};
  survey.keyboards = {at, usb};
  return survey;
}

// --keyboard WORD before the pairs: the words reach the host; a word that
// matches no keyboard, or a platform that cannot choose, ends the run with
// status 1 before any host is opened, and nothing is sent.
TEST(DriverTest, KeyboardWordsChooseOrEndTheRun) {
  struct Case {
    std::vector<std::string> arguments;
    KeyboardSurvey survey;
    int status;
    std::vector<std::string> requested;  // what the host was asked for; empty: not opened
    const char* error;                   // the start of standard error
  } cases[] = {
      {{"--keyboard", "qemu", "4", "s"}, TwoKeyboards(), 0, {"qemu"}, ""},
      {{"--keyboard", "by-id", "--keyboard", "AT", "4", "s"}, TwoKeyboards(), 0, {"by-id", "AT"}, ""},
      {{"--keyboard", "pedal", "4", "s"},
       TwoKeyboards(),
       1,
       {},
       "no keyboard has 'pedal' in its name or path; the keyboards here:\n'AT Translated Set 2 keyboard' (input3)\n"},
      {{"--keyboard", "ped\x1b[2J", "4", "s"},
       TwoKeyboards(),
       1,
       {},
       "no keyboard has 'ped\\x1b[2J' in its name or path; the keyboards here:\n"},
      {{"--keyboard", "qemu", "4", "s"},
       {{}, "Windows keeps one lock state", true},
       1,
       {},
       "--keyboard is not available here: Windows keeps one lock state\n"},
      {{"--keyboard", "qemu", "4", "s"},
       [] {
         KeyboardSurvey x11 = TwoKeyboards();
         x11.allAtOnce = "in this X session ...";
         return x11;
       }(),
       0,
       {"qemu"},
       "in this X session ...\n"},
      {{"--keyboard"}, TwoKeyboards(), 1, {}, "--keyboard needs a WORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back() + " " + std::to_string(c.arguments.size()));
    DriverRun run;
    DriverEnvironment environment = run.Environment();
    environment.surveyKeyboards = [&c] { return c.survey; };
    std::vector<std::string> requested;
    environment.openKeyboardHost = [&run, &requested](const KeyboardHostRequest& request,
                                                      std::string&) -> std::unique_ptr<KeyboardHost> {
      requested = request.keyboards;
      return std::make_unique<SimulatedHost>(run.host, run.log, request.stop);
    };
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "morvane");
    EXPECT_EQ(RunMorvane(arguments, environment).status, c.status);
    EXPECT_EQ(requested, c.requested);
    EXPECT_EQ(run.console.err.rfind(c.error, 0), 0u) << run.console.err;
    if (c.status != 0) {
      EXPECT_FALSE(run.Called("SendInput"));
    } else {
      EXPECT_EQ(run.console.err, c.error);
    }
  }
}

// On a terminal the table before the signal and the note name the chosen
// keyboards.
TEST(DriverTest, ATerminalHearsWhichKeyboardsGetTheSignal) {
  DriverRun run;
  DriverEnvironment environment = run.Environment();
  environment.progressOnTerminal = true;
  environment.surveyKeyboards = TwoKeyboards;
  EXPECT_EQ(RunMorvane({"morvane", "--keyboard", "usb", "4", "s", "0", "n"}, environment).status, 0);
  EXPECT_NE(run.console.err.find(std::string(kShiftAPreview) +
                                 "only to 'QEMU USB Keyboard'; the other keyboards' lights stay as they are\n"),
            std::string::npos)
      << run.console.err;
}

}  // namespace
}  // namespace morvane
