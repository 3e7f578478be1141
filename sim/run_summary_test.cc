#include "sim/run_summary.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "base/console.h"
#include "sim/call_log.h"
#include "sim/simulated_run.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

TEST(RunSummaryTest, LedByteMeanings) {
  const struct {
    int offset;
    uint8_t value;
    int length;
    const char* meaning;
  } cases[] = {
      {0, 0x40, 101, "start of message"},
      {0, 0x41, 101, "start of message, expected 0x40"},
      {1, 10, 101, "bounce time 10 ms"},
      {1, 255, 101, "bounce time 255 ms"},
      {2, 0x02, 101, "entry 0 modifier (contact 0 press): left Shift"},
      {3, 0x04, 101, "entry 0 code (contact 0 press): a"},
      {4, 0x00, 101, "entry 1 modifier (contact 0 release): none"},
      {5, 0x00, 101, "entry 1 code (contact 0 release): no key"},
      {17, 0xa5, 101, "entry 7 code (contact 3 release): 0xa5"},
      {18, 0x21, 35, "repeating contacts among 0 to 7: 0 5"},
      // The 19-byte form has entries for contacts 0 to 3 only.
      {18, 0x00, 19, "repeating contacts among 0 to 3: none"},
      {18, 0x21, 19,
       "repeating contacts among 0 to 3: 0; also set for contact 5, which this message has no entries for"},
      {18, 0xf0, 19,
       "repeating contacts among 0 to 3: none; also set for contacts 4 5 6 7, which this message has no entries for"},
      {19, 0x00, 101, "entry 8 modifier (contact 4 press): none"},
      {34, 0x2c, 101, "entry 15 code (contact 7 release): space"},
      {35, 0x00, 101, "repeating contacts among 8 to 15: none"},
      {36, 0x80, 101, "entry 16 modifier (contact 8 press): right GUI"},
      {67, 0x3e, 101, "entry 31 code (contact 15 release): f5"},
      {68, 0x80, 101, "repeating contacts among 16 to 23: 23"},
      {69, 0x11, 101, "entry 32 modifier (contact 16 press): left Ctrl+right Ctrl"},
      {100, 0x65, 101, "entry 47 code (contact 23 release): application"},
      {101, 0x00, 101, "beyond the longest message"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeLedByte(c.offset, c.value, c.length), c.meaning) << "offset " << c.offset;
  }
}

// Every written address once, in address order, with the value it holds
// after the run; failed writes are counted, and an address never stored has
// no value.
TEST(RunSummaryTest, DirectRoadWithFailedWrites) {
  SimulatedDeviceSet set;
  set.devices.push_back(Device(0x41, 5, 0x02));
  set.failingWriteAttempts[30] = {2};
  set.failingWrites.insert(31);
  CallLog log;
  {
    SimulatedVarnel library(set, log);
    library.AccessEEPROM(0, 3, -1);
    for (const auto& [address, value] : std::initializer_list<std::pair<int, int>>{{5, 30},
                                                                                   {24, 2},
                                                                                   {25, 4},
                                                                                   {27, 0xff},
                                                                                   {30, 7},
                                                                                   {31, 1},
                                                                                   {36, 0xff},
                                                                                   {30, 0},
                                                                                   {31, 1},
                                                                                   {36, 0xff},
                                                                                   {40, 6}}) {
      library.AccessEEPROM(0, address, value);
    }
  }
  SimulatedHostState host;
  EXPECT_EQ(FormatRunSummary(set, host),
            "Device 0 (type 0x41, version 5, 2 contacts): 11 writes, 3 failed\n"
            "  address   5 (0x05) = 0x1e  bounce time 30 ms\n"
            "  address  24 (0x18) = 0x02  entry 0 modifier (contact 0 press): left Shift\n"
            "  address  25 (0x19) = 0x04  entry 0 code (contact 0 press): a\n"
            "  address  27 (0x1b) = 0xff  entry 1 code (contact 0 release): 0xff\n"
            "  address  30 (0x1e) = 0x07  entry 3 modifier (contact 1 release): left Ctrl+left Shift+left Alt  [1 of 2 "
            "writes failed]\n"
            "  address  31 (0x1f) = ----  entry 3 code (contact 1 release)  [2 of 2 writes failed]\n"
            "  address  36 (0x24) = 0xff  entry 6 modifier (contact 3 press): left Ctrl+left Shift+left Alt+left "
            "GUI+right Ctrl+right Shift+right Alt+right GUI; repeat switch on\n"
            "  address  40 (0x28) = 0x06  not used by this tool\n");
}

// The meaning of an address follows the device's family, version and the
// contact count the tool read from it.
TEST(RunSummaryTest, DirectRoadMapsByFamilyAndVersion) {
  SimulatedDeviceSet set;
  set.devices.push_back(Device(0x42, 1, 0x08));
  set.devices.push_back(Device(0x41, 7, 0x00));
  set.devices.push_back(Device(0x41, 2, 0x08));
  set.devices.push_back(Device(0x41, 3, 0x02));
  CallLog log;
  {
    SimulatedVarnel library(set, log);
    library.AccessEEPROM(0, 40, 0x02);
    library.AccessEEPROM(0, 33, 0xff);
    library.AccessEEPROM(1, 40, 0x54);
    library.AccessEEPROM(1, 39, 0x28);
    library.AccessEEPROM(2, 3, -1);
    library.AccessEEPROM(2, 18, 0);
    library.AccessEEPROM(2, 7, 0x3e);
    library.AccessEEPROM(2, 6, 0x11);
    library.AccessEEPROM(3, 3, -1);
    library.AccessEEPROM(3, 36, 0xff);
    library.AccessEEPROM(3, 40, 0x06);
  }
  SimulatedHostState host;
  EXPECT_EQ(FormatRunSummary(set, host),
            "Device 0 (type 0x42, version 1, 16 contacts): 2 writes, 0 failed\n"
            "  address  33 (0x21) = 0xff  entry 8 code (contact 4 press): 0xff\n"
            "  address  40 (0x28) = 0x02  entry 12 modifier (contact 6 press): left Shift\n"
            "Device 1 (type 0x41, version 7, 1 contact): 2 writes, 0 failed\n"
            "  address  39 (0x27) = 0x28  entry 7 code (contact 3 release): enter\n"
            "  address  40 (0x28) = 0x54  option flags: repeat off, stack clear time 5 s\n"
            "Device 2 (type 0x41, version 2, 3 contacts): 3 writes, 0 failed\n"
            "  address   6 (0x06) = 0x11  entry 0 modifier (contact 0 press): left Ctrl+right Ctrl\n"
            "  address   7 (0x07) = 0x3e  entry 0 code (contact 0 press): f5\n"
            "  address  18 (0x12) = 0x00  repeat switch (entry 6 modifier): off\n"
            "Device 3 (type 0x41, version 3, 2 contacts): 2 writes, 0 failed\n"
            "  address  36 (0x24) = 0xff  repeat switch (entry 6 modifier): on\n"
            "  address  40 (0x28) = 0x06  not used by this tool\n");
}

TEST(RunSummaryTest, OptionFlagsMeanings) {
  const struct {
    int value;
    const char* meaning;
  } cases[] = {
      {0x00, "option flags: repeat off, no stack clear time"},
      {0x06, "option flags: repeat on, stack clear time 0 s"},
      {0x54, "option flags: repeat off, stack clear time 5 s"},
      {0xF6, "option flags: repeat on, stack clear time 15 s"},
  };
  for (const auto& c : cases) {
    SimulatedDeviceSet set;
    set.devices.push_back(Device(0x41, 8, 0));
    CallLog log;
    {
      SimulatedVarnel library(set, log);
      library.AccessEEPROM(0, 40, c.value);
    }
    const std::string summary = FormatRunSummary(set, SimulatedHostState{});
    EXPECT_NE(summary.find(c.meaning), std::string::npos) << summary;
  }
}

TEST(RunSummaryTest, NothingReachedADevice) {
  SimulatedDeviceSet set;
  set.devices.push_back(Device(0x41, 7, 0));
  CallLog log;
  {
    SimulatedVarnel library(set, log);
    library.AccessEEPROM(0, 3, -1);  // reads alone reach nothing
    library.AccessEEPROM(1, 24, 5);  // no such device
  }
  EXPECT_EQ(FormatRunSummary(set, SimulatedHostState{}),
            "Nothing reached a device: no configuration write and no indicator signal.\n");
}

struct LedRun {
  SimulatedDeviceSet devices;
  SimulatedHostState host;
  CallLog log;
  CapturingConsole console;
};

// The LED road's worked example: Num Lock on beforehand, arguments 4 s 0 n.
TEST(RunSummaryTest, LedRoadDecodedFromTheIndicators) {
  LedRun run;
  run.host.locks[IndexOf(Lock::kNum)] = true;
  const DriverOutcome outcome =
      RunSimulated({"morvane", "4", "s", "0", "n"}, run.devices, run.host, run.log, run.console);
  ASSERT_EQ(outcome.status, 0);
  std::string expected =
      // 120 ms clearing, 200 ms start, 19 bytes of 800 ms, 2 ms closing.
      "LED signal: 19 bytes decoded from the indicators, 15522 ms of virtual time\n"
      "  byte   0 = 0x40  start of message\n"
      "  byte   1 = 0x0a  bounce time 10 ms\n"
      "  byte   2 = 0x02  entry 0 modifier (contact 0 press): left Shift\n"
      "  byte   3 = 0x04  entry 0 code (contact 0 press): a\n";
  for (int entry = 1; entry < 8; ++entry) {
    char lines[200];
    const char* action = entry % 2 == 0 ? "press" : "release";
    std::snprintf(lines, sizeof lines,
                  "  byte %3d = 0x00  entry %d modifier (contact %d %s): none\n"
                  "  byte %3d = 0x00  entry %d code (contact %d %s): no key\n",
                  2 + 2 * entry, entry, entry / 2, action, 3 + 2 * entry, entry, entry / 2, action);
    expected += lines;
  }
  expected += "  byte  18 = 0x00  repeating contacts among 0 to 3: none\n";
  expected += "  the key device holds a complete 19-byte message\n";
  EXPECT_EQ(FormatRunSummary(run.devices, run.host), expected);
}

// Input refused in the middle of a byte: the whole bytes before it, the
// missing closing step and the lock the last symbol left on show.
TEST(RunSummaryTest, LedRoadCutShort) {
  LedRun run;
  // Calls 1 and 2 press the start pattern and each symbol takes two more, so
  // the 17th call is the key-down of byte 1's last symbol.
  run.host.refuseFromCall = 17;
  RunSimulated({"morvane", "4", "s", "0", "n"}, run.devices, run.host, run.log, run.console);
  EXPECT_EQ(FormatRunSummary(run.devices, run.host),
            "LED signal: 1 byte decoded from the indicators, 1600 ms of virtual time\n"
            "  byte   0 = 0x40  start of message\n"
            "  (3 symbols after the last whole byte)\n"
            "  the host refused input from SendInput call 17 on\n"
            "  the signal stopped without its closing step\n"
            "  the indicators broke the signal's rules: Caps Lock left on at the end\n"
            "  the key device holds no complete message (7 Scroll Lock changes after the start pattern)\n");
}

// After a stop the clean-up switches the indicators off without a Scroll
// Lock change of their own, which the signal's rules would not allow: the
// summary says it is the clean-up, and keeps the broken rule for a change
// that came before the stop.
TEST(RunSummaryTest, CleanUpAfterAStop) {
  const struct {
    const char* what;
    int interruptAtCall;
    int strayAfterCall;
    const char* broken;  // the rule line, or null for none
    const char* cleanUp;
  } cases[] = {
      {"Ctrl+C during a symbol's wait", 20, 0, nullptr,
       "  the clean-up after the stop: 2 Scroll Lock changes, then every indicator off at 1000 ms\n"},
      {"Caps Lock pressed by someone else", 0, 20,
       "  the indicators broke the signal's rules: Caps Lock changed at 800 ms without a Scroll Lock change\n",
       "  the clean-up after the stop: 1 Scroll Lock change, then every indicator off at 1200 ms\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LedRun run;
    run.host.interruptAtCall = c.interruptAtCall;
    if (c.strayAfterCall > 0) run.host.strays.push_back({c.strayAfterCall, Lock::kCaps});
    RunSimulated({"morvane", "4", "s", "0", "n"}, run.devices, run.host, run.log, run.console);
    const std::string summary = FormatRunSummary(run.devices, run.host);
    EXPECT_NE(summary.find(c.cleanUp), std::string::npos) << summary;
    if (c.broken != nullptr) {
      EXPECT_NE(summary.find(c.broken), std::string::npos) << summary;
    } else {
      EXPECT_EQ(summary.find("broke the signal's rules"), std::string::npos) << summary;
    }
    EXPECT_NE(summary.find("the key device holds no complete message"), std::string::npos) << summary;
  }
}

// The summary's last line says what the key device holds by its own count of
// Scroll Lock changes, whatever the tool meant to send.
TEST(RunSummaryTest, LedRoadSaysWhatTheDeviceHolds) {
  // Nine entries: a 35-byte message. From locks 000 symbol k's key-down is
  // host call 4 + 4k and SendInput call 2k + 1; byte 19's first symbol, the
  // 77th, is 00 and leaves all three indicators off.
  const std::vector<std::string> kNineEntries = {"morvane", "4", "n", "0", "n", "5", "n", "0", "n", "6",
                                                 "n",       "0", "n", "7", "n", "0", "n", "8", "n"};
  const struct {
    const char* what;
    int refuseFromCall;
    int interruptAtCall;
    const char* lastLine;
  } cases[] = {
      {"sent whole", 0, 0, "  the key device holds a complete 35-byte message\n"},
      {"refused right after the 77th change", 157, 0, "  the key device holds a complete 19-byte message\n"},
      {"refused after the start pattern's key-up", 3, 0,
       "  the key device holds no complete message (0 Scroll Lock changes after the start pattern)\n"},
      // The clean-up takes the count from 77 to 79.
      {"Ctrl+C while the 77th change stands", 0, 313,
       "  the key device holds no complete message (79 Scroll Lock changes after the start pattern)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LedRun run;
    run.host.refuseFromCall = c.refuseFromCall;
    run.host.interruptAtCall = c.interruptAtCall;
    RunSimulated(kNineEntries, run.devices, run.host, run.log, run.console);
    const std::string summary = FormatRunSummary(run.devices, run.host);
    ASSERT_GE(summary.size(), std::string(c.lastLine).size());
    EXPECT_EQ(summary.substr(summary.size() - std::string(c.lastLine).size()), c.lastLine) << summary;
    EXPECT_EQ(summary.find("the key device holds"), summary.rfind("the key device holds")) << "one such line";
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// The note lines of the summary of one run of the tool with arguments, on
// a device of family 0x41 with firmware version (0: no device, the LED road).
std::vector<std::string> NotesOfRun(int version, const std::vector<std::string>& arguments) {
  SimulatedDeviceSet devices;
  if (version > 0) {
    SimulatedDevice device;
    device.usbType = 0x41;
    device.version = version;
    device.memory[3] = 8;  // three contacts
    devices.devices.push_back(device);
  }
  SimulatedHostState host;
  CallLog log;
  CapturingConsole console;
  std::vector<std::string> toolArguments = {"morvane"};
  toolArguments.insert(toolArguments.end(), arguments.begin(), arguments.end());
  RunSimulated(toolArguments, devices, host, log, console);
  KeyConfig given;
  CapturingConsole quiet;
  EXPECT_TRUE(ParseCommandLine(arguments, given, quiet));
  std::vector<std::string> notes;
  std::istringstream lines(FormatRunSummary(devices, host, &given));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("  note: ", 0) == 0) notes.push_back(line.substr(8));
  }
  return notes;
}

TEST(RunSummaryTest, NotesOnWhatDoesNotArriveAsGiven) {
  const struct {
    int version;
    std::vector<std::string> arguments;
    std::vector<std::string> notes;
  } cases[] = {
      // Values that fit: no note on either road.
      {0, {"4", "s", "0", "n", "255", "b"}, {}},
      {7, {"4", "s", "0", "n", "63", "b", "15", "x"}, {}},
      {0, {"4", "s", "0", "n", "-5", "b"}, {}},  // not given: the default goes out
      // Bounce times: a byte on the LED road, 6 bits on the direct road.
      {0, {"4", "s", "300", "b"}, {"bounce time is given as 300 ms and sent as 44 ms: the device holds one byte"}},
      {0, {"4", "s", "256", "b"}, {"bounce time is given as 256 ms and sent as 0 ms: the device holds one byte"}},
      {7, {"4", "s", "300", "b"}, {"bounce time is given as 300 ms and sent as 44 ms: the device holds 6 bits"}},
      {7, {"4", "s", "64", "b"}, {"bounce time is given as 64 ms and sent as 0 ms: the device holds 6 bits"}},
      // Codes: a byte on both roads.
      {0,
       {"300", "n", "-1"},
       {"entry 0 code (contact 0 press) is given as 300 and sent as 0x2c (space): the device holds one byte",
        "entry 1 code (contact 0 release) is given as -1 and sent as 0xff: the device holds one byte"}},
      {7,
       {"4", "n", "-1"},
       {"entry 1 code (contact 0 release) is given as -1 and sent as 0xff: the device holds one byte"}},
      // A code of an entry the device's table has no room for is not sent.
      {2, {"4", "n", "0", "n", "300", "n"}, {}},
      // Stack-clear times: never on the LED road, 4 bits on the direct one.
      {0, {"4", "s", "5", "x"}, {"the stack-clear time (5 s) is not sent on the keyboard-LED road"}},
      {0, {"4", "s", "0", "x"}, {"the stack-clear time (0 s) is not sent on the keyboard-LED road"}},
      {7, {"4", "s", "20", "x"}, {"stack-clear time is given as 20 s and sent as 4 s: the device holds 4 bits"}},
      {2, {"4", "s", "5", "x"}, {"the stack-clear time (5 s) is not sent: this firmware has no option flags"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotesOfRun(c.version, c.arguments), c.notes) << "version " << c.version << ", " << c.arguments[0];
  }
}

TEST(RunSummaryTest, NoNotesWithoutTheGivenConfiguration) {
  SimulatedDeviceSet devices;
  SimulatedHostState host;
  CallLog log;
  CapturingConsole console;
  RunSimulated({"morvane", "300", "n", "5", "x"}, devices, host, log, console);
  EXPECT_EQ(FormatRunSummary(devices, host).find("note:"), std::string::npos);
}

// The arguments of n contacts that each type a on press and nothing on
// release, followed by more.
std::vector<std::string> Contacts(int n, const std::vector<std::string>& more = {}) {
  std::vector<std::string> arguments;
  for (int i = 0; i < n; ++i) arguments.insert(arguments.end(), {"a", "n", "0", "n"});
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Every kind of line on what the device gets otherwise than typed, as
// morvane-sim --show notes it (the same lines morvane shows on a terminal
// before the signal): each case runs the tool on the simulated host and
// looks for its line among the notes.
TEST(ShowSummaryTest, EveryKindOfDifferenceHasItsNote) {
  const struct {
    const char* kind;
    std::vector<std::string> arguments;
    std::string note;
  } cases[] = {
      {"hexadecimal read from the front",
       {"0x1A", "n", "a", "n"},
       "'0x1A' is read as 0: 'x1A' after the digits is ignored (numbers are whole and decimal)"},
      {"a fraction", {"a", "n", "4.5", "b"}, "'4.5' is read as 4: '.5' after the digits is ignored"},
      {"an exponent", {"a", "n", "1e3", "b"}, "'1e3' is read as 1: 'e3' after the digits is ignored"},
      {"bounce wraps",
       {"a", "n", "300", "b"},
       "bounce time is given as 300 ms and sent as 44 ms: the device holds one byte"},
      {"code wraps",
       {"256", "n", "0", "n"},
       "entry 0 code (contact 0 press) is given as 256 and sent as 0x00 (no key): the device holds one byte"},
      {"negative code",
       {"a", "n", "-1", "n"},
       "entry 1 code (contact 0 release) is given as -1 and sent as 0xff: the device holds one byte"},
      {"bounce 0", {"a", "n", "0", "b"}, "a bounce time of 0 ms counts as none given: the device gets 10 ms"},
      {"stack-clear time", {"a", "n", "5", "x"}, "the stack-clear time (5 s) is not sent on the keyboard-LED road"},
      {"settings past the 48th pair", Contacts(24, {"30", "b", "10", "t"}),
       "48 entries (contacts 0 to 23) fill the table: the 4 arguments from '30' on are not read"},
      {"a 25th contact", Contacts(25),
       "48 entries (contacts 0 to 23) fill the table: the 4 arguments from 'a' on are not read"},
      {"one argument past the table", Contacts(24, {"b"}),
       "48 entries (contacts 0 to 23) fill the table: the 1 argument from 'b' on is not read"},
      {"a value letter among others",
       {"4", "shift", "0", "n"},
       "'4 shift' is a setting, not a key: the 't' in 'shift' makes it a step time of 4 ms"},
      {"ctrl",
       {"a", "n", "b", "n", "20", "ctrl"},
       "'20 ctrl' is a setting, not a key: the 't' in 'ctrl' makes it a step time of 20 ms"},
      {"a second value letter",
       {"4", "n", "5", "n", "30", "bx"},
       "the second 'x' in 'bx' takes the pair before, '5 n', as a stack-clear time of 5 s too"},
      {"letters without a meaning", {"a", "super", "0", "n"}, "in 'super', the flags of 'a', u, p and e mean nothing"},
      {"a number as flags",
       {"4", "5", "6"},
       "in '5', the flags of '4', 5 means nothing (the argument after a code is always its flags)"},
      {"flags cut at a blank", {"a", "s c", "0", "n"}, "the flags 's c' of 'a' end at a blank: ' c' is ignored"},
      {"flags cut at a non-ASCII byte",
       {"a", "s\xc3\x9f", "0", "n"},
       "the flags 's\\xc3\\x9f' of 'a' end at a non-ASCII byte: '\\xc3\\x9f' is ignored"},
      {"a step faster than keyboards carry",
       {"a", "n", "2", "t"},
       "a step time of 2 ms is faster than keyboards can be relied on to show the lights (5 ms or more): the "
       "device may miss steps"},
      {"a signal longer than ten minutes",
       {"a", "n", "4000", "t"},
       "a step time of 4000 ms makes the signal last about 617 s, more than ten minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> arguments = {"morvane"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SimulatedDeviceSet devices;
    SimulatedHostState host;
    CallLog log;
    CapturingConsole console;
    const DriverOutcome outcome = RunSimulated(arguments, devices, host, log, console);
    EXPECT_EQ(outcome.status, 0) << console.err;
    EXPECT_EQ(console.err, "") << "off a terminal the tool says nothing of it";
    const std::vector<std::string> tool(c.arguments.begin(), c.arguments.end());
    const std::string summary = FormatShowSummary(tool, devices, host);
    EXPECT_NE(summary.find("\n  note: " + c.note), std::string::npos) << summary;
  }
}

// A command line the device gets as typed has no note; nor has an option or
// a command line that ends early.
TEST(ShowSummaryTest, NoNoteWhenTheDeviceGetsWhatWasTyped) {
  const std::vector<std::vector<std::string>> lines = {
      {"a", "s", "0", "n", "b", "rc", "0", "n", "30", "b"},
      {"--", "help", "n", "0", "n", "250", "t"},
      Contacts(24),
      {"4", "sd", "0", "n", "5", "T"},
  };
  for (const auto& line : lines) {
    std::vector<std::string> arguments = {"morvane"};
    arguments.insert(arguments.end(), line.begin(), line.end());
    SimulatedDeviceSet devices;
    SimulatedHostState host;
    CallLog log;
    CapturingConsole console;
    EXPECT_EQ(RunSimulated(arguments, devices, host, log, console).status, 0);
    const std::string summary = FormatShowSummary(line, devices, host);
    EXPECT_NE(summary.find("the key device holds a complete"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("note:"), std::string::npos) << summary;
  }
}

}  // namespace
}  // namespace morvane
