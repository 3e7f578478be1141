// The simulated library and host as morvane-sim shows them: results and the
// exact text of every trace line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "sim/call_log.h"
#include "sim/simulated_host.h"
#include "sim/simulated_varnel.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

// Runs a table of calls against one simulated library and compares both the results and the whole
// log. The rows depend on their order: the last one reads back what an earlier row wrote to
// address 24.
TEST(SimTraceTest, LibraryCallsAndResults) {
  SimulatedDeviceSet set;
  set.devices.push_back(Device(0x41, 7));
  set.devices[0].memory[3] = 2;
  set.devices[0].memory[255] = 0x7f;
  // Reads and writes fail through separate sets, so address 5 fails when read and address 30 when
  // written.
  set.failingReads.insert(5);
  set.failingWrites.insert(30);
  CallLog log;
  // The lambdas in the table capture nothing, so they convert to plain function pointers and fit
  // into one array whatever arguments they pass on.
  struct Call {
    int (*call)(CVarnel&);
    int result;
  };
  // The third argument of AccessEEPROM selects the operation: -1 reads, and other values write,
  // even negative ones such as -2. A good read returns the byte, 0 to 255, and a good write
  // returns 0, so a result of -1 can only mean failure. Failures shown here are a device index out
  // of range, an address outside 0 to 255 and an address set to fail.
  const Call calls[] = {
      {[](CVarnel& v) { return v.OpenHalvorn(); }, 1},
      {[](CVarnel& v) { return v.GetUSBType(0); }, 0x41},
      {[](CVarnel& v) { return v.GetVersion(0); }, 7},
      {[](CVarnel& v) { return v.GetUSBType(1); }, -1},
      {[](CVarnel& v) { return v.GetVersion(-1); }, -1},
      {[](CVarnel& v) { return v.ResetDevice(0); }, 0},
      {[](CVarnel& v) { return v.ResetDevice(1); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 3, -1); }, 2},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 255, -1); }, 0x7f},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 5, -1); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 256, -1); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(0, -1, -1); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(1, 3, -1); }, -1},
      {[](CVarnel& v) { return v.SetLED(0, LED_ID_3, 15); }, 0},
      {[](CVarnel& v) { return v.SetLED(2, LED_ID_3, 15); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 24, 0x1ff); }, 0},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 25, -2); }, 0},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 30, 7); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 256, 7); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(1, 24, 7); }, -1},
      {[](CVarnel& v) { return v.AccessEEPROM(0, 24, -1); }, 0xff},
  };
  {
    // The inner block ends the library's life before the log is compared, because the destructor
    // adds the final "~CVarnel" line and clears libraryAlive.
    SimulatedVarnel library(set, log);
    EXPECT_TRUE(set.libraryAlive);
    for (const Call& call : calls) EXPECT_EQ(call.call(library), call.result) << log.lines().back();
  }
  EXPECT_FALSE(set.libraryAlive);
  // Arguments and results are logged in decimal whatever the source used: 0x41 shows as 65 and
  // 0x1ff as 511. A write is logged with the value passed in, not the byte stored, and failed
  // calls get a line too.
  EXPECT_EQ(log.Text(),
            "CVarnel\n"
            "OpenHalvorn -> 1\n"
            "GetUSBType 0 -> 65\n"
            "GetVersion 0 -> 7\n"
            "GetUSBType 1 -> -1\n"
            "GetVersion -1 -> -1\n"
            "ResetDevice 0 -> 0\n"
            "ResetDevice 1 -> -1\n"
            "AccessEEPROM 0 3 -1 -> 2\n"
            "AccessEEPROM 0 255 -1 -> 127\n"
            "AccessEEPROM 0 5 -1 -> -1\n"
            "AccessEEPROM 0 256 -1 -> -1\n"
            "AccessEEPROM 0 -1 -1 -> -1\n"
            "AccessEEPROM 1 3 -1 -> -1\n"
            "SetLED 0 3 15 -> 0\n"
            "SetLED 2 3 15 -> -1\n"
            "AccessEEPROM 0 24 511 -> 0\n"
            "AccessEEPROM 0 25 -2 -> 0\n"
            "AccessEEPROM 0 30 7 -> -1\n"
            "AccessEEPROM 0 256 7 -> -1\n"
            "AccessEEPROM 1 24 7 -> -1\n"
            "AccessEEPROM 0 24 -1 -> 255\n"
            "~CVarnel\n");
  // A write stores the low 8 bits; a failed one stores nothing.
  EXPECT_EQ(set.devices[0].memory[24], 0xff);
  // -2 ends in the bits 11111110, so the stored byte is 0xfe.
  EXPECT_EQ(set.devices[0].memory[25], 0xfe);
  EXPECT_EQ(set.devices[0].memory[30], 0);
}

// With no device in the set, the count comes from the override alone when there is one: 3 is
// reported although nothing is attached, and -2 passes through unchanged. Without an override the
// result is the real count, 0.
TEST(SimTraceTest, CountOverrideAndNoDevice) {
  const struct {
    std::optional<int> countOverride;
    const char* line = nullptr;
  } cases[] = {{std::nullopt, "OpenHalvorn -> 0"}, {-2, "OpenHalvorn -> -2"}, {3, "OpenHalvorn -> 3"}};
  for (const auto& c : cases) {
    SimulatedDeviceSet set;
    set.countOverride = c.countOverride;
    CallLog log;
    SimulatedVarnel library(set, log);
    library.OpenHalvorn();
    EXPECT_EQ(log.lines().back(), c.line);
  }
}

// Only the K-th write attempt to an address fails, counted from 1 over the
// whole run: reads and writes to other addresses do not count.
TEST(SimTraceTest, KthWriteAttemptFails) {
  SimulatedDeviceSet set;
  set.devices.push_back(Device(0x41, 7));
  // The key is the address and the set holds the attempts that fail, here the second and the
  // fourth write to address 24.
  set.failingWriteAttempts[24] = {2, 4};
  CallLog log;
  SimulatedVarnel library(set, log);
  EXPECT_EQ(library.AccessEEPROM(0, 24, 1), 0);   // attempt 1
  EXPECT_EQ(library.AccessEEPROM(0, 24, -1), 1);  // a read
  EXPECT_EQ(library.AccessEEPROM(0, 25, 9), 0);   // another address
  EXPECT_EQ(library.AccessEEPROM(0, 24, 2), -1);  // attempt 2
  // The failed attempt left the byte from attempt 1 in place. It still counts as an attempt,
  // otherwise the write of 4 below would be number three and succeed.
  EXPECT_EQ(set.devices[0].memory[24], 1);
  EXPECT_EQ(library.AccessEEPROM(0, 24, 3), 0);   // attempt 3
  EXPECT_EQ(library.AccessEEPROM(0, 24, 4), -1);  // attempt 4
  EXPECT_EQ(library.AccessEEPROM(0, 24, 5), 0);   // attempt 5
  EXPECT_EQ(set.devices[0].memory[24], 5);
  EXPECT_EQ(set.devices[0].memory[25], 9);
}

TEST(SimTraceTest, AllReadsOrAllWritesFail) {
  // One body covers both flags. The conditional below yields the chosen field itself, so the
  // assignment sets one flag and leaves the other off, and the operation not chosen must keep
  // working.
  for (const bool reads : {true, false}) {
    SimulatedDeviceSet set;
    set.devices.push_back(Device(0x42, 1));
    // A byte other than 0 shows that a working read returns the content, not just a success code.
    set.devices[0].memory[7] = 3;
    (reads ? set.failAllReads : set.failAllWrites) = true;
    CallLog log;
    SimulatedVarnel library(set, log);
    EXPECT_EQ(library.AccessEEPROM(0, 7, -1), reads ? -1 : 3);
    EXPECT_EQ(library.AccessEEPROM(0, 8, 4), reads ? 0 : -1);
    EXPECT_EQ(library.AccessEEPROM(0, 0, 4), reads ? 0 : -1);
  }
}

TEST(SimTraceTest, HostCallsAndLocks) {
  SimulatedHostState state;
  state.locks[IndexOf(Lock::kNum)] = true;
  state.refuseFromCall = 4;
  CallLog log;
  SimulatedHost host(state, log);
  EXPECT_EQ(host.GetKeyState(kVkCapital), 0);
  EXPECT_EQ(host.GetKeyState(kVkNumLock), 1);
  EXPECT_EQ(host.GetKeyState(kVkScroll), 0);
  const KeyboardRecord down[] = {KeyRecord(kVkScroll, false), KeyRecord(kVkCapital, false)};
  const KeyboardRecord up[] = {KeyRecord(kVkScroll, true), KeyRecord(kVkCapital, true)};
  const KeyboardRecord numDown[] = {KeyRecord(kVkNumLock, false)};
  EXPECT_EQ(host.SendInput(2, down, sizeof(KeyboardRecord)), 2u);
  host.Sleep(100);
  EXPECT_EQ(host.SendInput(2, up, sizeof(KeyboardRecord)), 2u);
  host.Sleep(0);
  EXPECT_EQ(host.GetKeyState(kVkCapital), 1);
  EXPECT_EQ(host.GetKeyState(kVkScroll), 1);
  EXPECT_EQ(host.SendInput(1, numDown, sizeof(KeyboardRecord)), 1u);
  // From the fourth call on nothing is injected.
  EXPECT_EQ(host.SendInput(2, down, sizeof(KeyboardRecord)), 0u);
  EXPECT_EQ(host.SendInput(1, numDown, sizeof(KeyboardRecord)), 0u);
  host.Sleep(2);
  EXPECT_EQ(log.Text(),
            "GetKeyState 0x14 -> 0\n"
            "GetKeyState 0x90 -> 1\n"
            "GetKeyState 0x91 -> 0\n"
            "SendInput down 0x91 0x14 -> 2\n"
            "Sleep 100\n"
            "SendInput up 0x91 0x14 -> 2\n"
            "Sleep 0\n"
            "GetKeyState 0x14 -> 1\n"
            "GetKeyState 0x91 -> 1\n"
            "SendInput down 0x90 -> 1\n"
            "SendInput down 0x91 0x14 -> 0\n"
            "SendInput down 0x90 -> 0\n"
            "Sleep 2\n");
  EXPECT_TRUE(state.locks[IndexOf(Lock::kCaps)]);
  EXPECT_FALSE(state.locks[IndexOf(Lock::kNum)]);
  EXPECT_TRUE(state.locks[IndexOf(Lock::kScroll)]);
  EXPECT_EQ(state.clockMs, 102u);
}

// Each line reaches the sink as its call returns, so a process that ends
// early leaves a complete trace.
TEST(SimTraceTest, EveryLineReachesTheSinkAtOnce) {
  const std::string path = ::testing::TempDir() + "sim_trace_sink.txt";
  std::FILE* sink = std::fopen(path.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  // Opens the file anew at each call while the sink is still open, so it sees only what has
  // already left the sink's buffer.
  auto written = [&path]() {
    std::ifstream file(path);  // text mode, like the sink: Windows writes CR LF
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  CallLog log;
  log.SetSink(sink);
  SimulatedDeviceSet set;
  // Held by pointer so that the test decides when the destructor logs its line.
  auto library = std::make_unique<SimulatedVarnel>(set, log);
  EXPECT_EQ(written(), "CVarnel\n");
  library->OpenHalvorn();
  EXPECT_EQ(written(), "CVarnel\nOpenHalvorn -> 0\n");
  // Once detached, the log still keeps lines in memory but writes none to the file. The
  // destructor's line below is therefore in lines() and missing from the file. Detaching also has
  // to come before fclose, so that the log is not left with a closed stream.
  log.SetSink(nullptr);
  library.reset();
  EXPECT_EQ(written(), "CVarnel\nOpenHalvorn -> 0\n");
  EXPECT_EQ(log.lines().back(), "~CVarnel");
  // The file is closed before it is removed, because Windows does not delete a file that is still
  // open this way.
  std::fclose(sink);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace morvane
