/*
 * Checks the simulated library by calling it directly and comparing three views of each call: the
 * returned value, the log line, and the state left in the SimulatedDeviceSet. Each test builds its
 * own set from OneDevice and its own log, both declared before the library because it keeps
 * references to them.
 */
#include "sim/simulated_varnel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/call_log.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;

// The values differ from the defaults of 0, so a result of 0x41, 7 or 2 can only have come from
// this device's fields.
SimulatedDeviceSet OneDevice() {
  SimulatedDeviceSet set;
  set.devices.resize(1);
  set.devices[0].usbType = 0x41;
  set.devices[0].version = 7;
  set.devices[0].memory[3] = 2;
  return set;
}

TEST(SimulatedVarnelTest, LogsEveryCallWithItsResultAndItsLifetime) {
  SimulatedDeviceSet set = OneDevice();
  CallLog log;
  {
    // The inner scope ends the library before the checks below, so that the destructor's log line
    // and the cleared libraryAlive can be seen.
    SimulatedVarnel library(set, log);
    EXPECT_TRUE(set.libraryAlive);
    EXPECT_EQ(library.OpenHalvorn(), 1);
    EXPECT_EQ(library.GetUSBType(0), 0x41);
    EXPECT_EQ(library.GetVersion(0), 7);
    EXPECT_EQ(library.ResetDevice(0), 0);
    EXPECT_EQ(library.SetLED(0, LED_ID_3, 15), 0);
    EXPECT_EQ(library.AccessEEPROM(0, 3, -1), 2);
    EXPECT_EQ(library.AccessEEPROM(0, 40, 0x54), 0);
  }
  EXPECT_FALSE(set.libraryAlive);
  // Numbers are logged in decimal: 0x41 appears as 65 and 0x54 as 84.
  EXPECT_THAT(log.lines(), ElementsAre("CVarnel", "OpenHalvorn -> 1", "GetUSBType 0 -> 65", "GetVersion 0 -> 7",
                                       "ResetDevice 0 -> 0", "SetLED 0 3 15 -> 0", "AccessEEPROM 0 3 -1 -> 2",
                                       "AccessEEPROM 0 40 84 -> 0", "~CVarnel"));
  // Text() puts a newline after the first entry: "CVarnel" and the newline take 8 characters,
  // "OpenHalvorn " the other 12.
  EXPECT_EQ(log.Text().substr(0, 20), "CVarnel\nOpenHalvorn ");
}

TEST(SimulatedVarnelTest, UnknownDeviceIndexesFailEveryOperation) {
  SimulatedDeviceSet set = OneDevice();
  CallLog log;
  SimulatedVarnel library(set, log);
  // Just below the only valid index 0, just above it, and far above it.
  for (int n : {-1, 1, 1000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(library.GetUSBType(n), -1);
    EXPECT_EQ(library.GetVersion(n), -1);
    EXPECT_EQ(library.ResetDevice(n), -1);
    EXPECT_EQ(library.SetLED(n, LED_ID_3, 15), -1);
    EXPECT_EQ(library.AccessEEPROM(n, 3, -1), -1);
    EXPECT_EQ(library.AccessEEPROM(n, 3, 1), -1);
  }
  // Entry 0 is the constructor's line, so entry 1 is the first call of the loop.
  EXPECT_EQ(log.lines()[1], "GetUSBType -1 -> -1");
  // The device is looked up before a write is counted, so these writes leave no attempt behind.
  EXPECT_TRUE(set.writeAttempts.empty());
  EXPECT_EQ(set.devices[0].memory[3], 2);
}

TEST(SimulatedVarnelTest, WritesKeepTheLowByteAndReadsGiveItBack) {
  SimulatedDeviceSet set = OneDevice();
  CallLog log;
  SimulatedVarnel library(set, log);
  // 0x12C is 300, more than a byte holds; masking with 0xFF leaves 0x2C, which is 44.
  EXPECT_EQ(library.AccessEEPROM(0, 24, 0x12C), 0);
  EXPECT_EQ(library.AccessEEPROM(0, 255, 7), 0);
  EXPECT_EQ(library.AccessEEPROM(0, 24, -1), 0x2C);
  EXPECT_EQ(library.AccessEEPROM(0, 255, -1), 7);
  EXPECT_EQ(set.devices[0].memory[24], 0x2C);
  ASSERT_EQ(set.accesses.size(), 4u);
  // The access record keeps the value as the caller passed it, before the masking.
  EXPECT_EQ(set.accesses[0].value, 0x12C);
  EXPECT_EQ(set.accesses[2].value, -1);
  EXPECT_EQ(set.accesses[2].result, 0x2C);
  EXPECT_EQ(set.writeAttempts[24], 1);
}

TEST(SimulatedVarnelTest, AddressesOutsideTheMemoryFail) {
  SimulatedDeviceSet set = OneDevice();
  CallLog log;
  SimulatedVarnel library(set, log);
  for (int address : {-1, kSimulatedMemorySize, 100000}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(library.AccessEEPROM(0, address, -1), -1);
    EXPECT_EQ(library.AccessEEPROM(0, address, 5), -1);
    // count() looks without inserting, whereas operator[] would add the very entry that must be
    // absent.
    EXPECT_EQ(set.writeAttempts.count(address), 0u);
  }
  EXPECT_EQ(log.lines().back(), "AccessEEPROM 0 100000 5 -> -1");
}

TEST(SimulatedVarnelTest, InjectedFaultsHitOnlyTheirAddressesAndAttempts) {
  SimulatedDeviceSet set = OneDevice();
  set.devices[0].memory[4] = 9;
  set.failingReads = {3};
  set.failingWrites = {10};
  // Attempts 2 and 4 to address 20 fail; the others go through.
  set.failingWriteAttempts = {{20, {2, 4}}};
  CallLog log;
  SimulatedVarnel library(set, log);

  EXPECT_EQ(library.AccessEEPROM(0, 3, -1), -1);
  EXPECT_EQ(library.AccessEEPROM(0, 4, -1), 9);
  EXPECT_EQ(library.AccessEEPROM(0, 3, 1), 0);  // only reads of 3 fail

  EXPECT_EQ(library.AccessEEPROM(0, 10, 1), -1);
  EXPECT_EQ(library.AccessEEPROM(0, 10, 2), -1);
  EXPECT_EQ(library.AccessEEPROM(0, 10, -1), 0);  // only writes of 10 fail
  EXPECT_EQ(set.devices[0].memory[10], 0);

  std::vector<int> results;
  for (int value = 1; value <= 5; ++value) results.push_back(library.AccessEEPROM(0, 20, value));
  // Attempts are numbered from 1 and failed ones count, so the values 2 and 4 are refused while 1,
  // 3 and 5 are stored in turn.
  EXPECT_THAT(results, ElementsAre(0, -1, 0, -1, 0));
  EXPECT_EQ(set.writeAttempts[20], 5);
  EXPECT_EQ(set.writeAttempts[10], 2);
  EXPECT_EQ(set.devices[0].memory[20], 5);
}

TEST(SimulatedVarnelTest, FailAllReadsAndFailAllWritesAreIndependent) {
  SimulatedDeviceSet set = OneDevice();
  CallLog log;
  SimulatedVarnel library(set, log);
  // Set after the library was made: the faults are looked up on each call, so the change takes
  // effect at once.
  set.failAllReads = true;
  EXPECT_EQ(library.AccessEEPROM(0, 3, -1), -1);
  EXPECT_EQ(library.AccessEEPROM(0, 3, 8), 0);
  set.failAllReads = false;
  set.failAllWrites = true;
  EXPECT_EQ(library.AccessEEPROM(0, 3, 9), -1);
  // Still 8, since the refused write of 9 left the memory alone.
  EXPECT_EQ(library.AccessEEPROM(0, 3, -1), 8);
}

TEST(SimulatedVarnelTest, CountOverrideReplacesTheNumberOfDevices) {
  struct Case {
    std::optional<int> countOverride;
    int expected = 0;
    const char* line = nullptr;
  };
  // One device exists throughout. Without an override the count is 1; 0, a negative number and a
  // count above the real one are passed on unchanged.
  const Case cases[] = {{std::nullopt, 1, "OpenHalvorn -> 1"},
                        {-2, -2, "OpenHalvorn -> -2"},
                        {0, 0, "OpenHalvorn -> 0"},
                        {5, 5, "OpenHalvorn -> 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SimulatedDeviceSet set = OneDevice();
    set.countOverride = c.countOverride;
    CallLog log;
    SimulatedVarnel library(set, log);
    EXPECT_EQ(library.OpenHalvorn(), c.expected);
    EXPECT_EQ(log.lines().back(), c.line);
  }
}

}  // namespace
}  // namespace morvane
