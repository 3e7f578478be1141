/*
 * Checks ReadEeprom and WriteEeprom from two sides. FixedResultVarnel returns one chosen result
 * and records its arguments, which isolates how the wrappers translate results and report errors.
 * SimulatedVarnel has memory behind it, so the masking and consecutive-failure tests can see what
 * a call did to a device. CapturingConsole holds the error text for comparison.
 */
#include "device/eeprom_access.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/console.h"
#include "sim/call_log.h"
#include "sim/simulated_varnel.h"

namespace morvane {
namespace {

// A library whose AccessEEPROM gives one fixed result and records what it
// was handed, to see that the wrappers pass results and values on as they
// should.
class FixedResultVarnel : public CVarnel {
 public:
  explicit FixedResultVarnel(int result) : result_(result) {}
  int OpenHalvorn() override { return 1; }
  int GetUSBType(int /*n*/) override { return 0x41; }
  int GetVersion(int /*n*/) override { return 7; }
  int ResetDevice(int /*n*/) override { return 0; }
  int SetLED(int /*n*/, LED_IDs /*led*/, int /*value*/) override { return 0; }
  // The call is recorded before the result is returned, so a failing call can be inspected just
  // like a successful one.
  int AccessEEPROM(int n, int address, int value) override {
    calls.push_back({n, address, value, result_});
    return result_;
  }
  std::vector<EepromAccess> calls;

 private:
  int result_;
};

TEST(ReadEepromTest, ReturnsTheLibraryResultAndReportsOnlyNegativeOnes) {
  struct Case {
    int result;
    const char* err;
  };
  // Zero and 255 are ordinary bytes and must stay silent; -7 shows that a negative result other
  // than -1 is reported too and comes back unchanged.
  const Case cases[] = {{0, ""}, {0x7F, ""}, {255, ""}, {-1, "Read error"}, {-7, "Read error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // A new library for each case keeps the call count at one; a retry inside the wrapper would
    // make it two.
    FixedResultVarnel library(c.result);
    CapturingConsole console;
    EXPECT_EQ(ReadEeprom(2, 17, library, console), c.result);
    ASSERT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(library.calls[0].device, 2);
    EXPECT_EQ(library.calls[0].address, 17);
    EXPECT_EQ(library.calls[0].value, -1);
    EXPECT_EQ(console.err, c.err);
    EXPECT_EQ(console.out, "");
  }
}

TEST(WriteEepromTest, ReturnsOneOnSuccessAndZeroAfterReportingAFailure) {
  struct Case {
    int result;
    int expected;
    const char* err;
  };
  // The library's 3 must come back as 1, and its -20 as 0: callers see only success or failure,
  // not the library's number.
  const Case cases[] = {{0, 1, ""}, {3, 1, ""}, {-1, 0, "Write error"}, {-20, 0, "Write error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    FixedResultVarnel library(c.result);
    CapturingConsole console;
    EXPECT_EQ(WriteEeprom(1, 40, 0x54, library, console), c.expected);
    ASSERT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(library.calls[0].device, 1);
    EXPECT_EQ(library.calls[0].address, 40);
    EXPECT_EQ(library.calls[0].value, 0x54);
    EXPECT_EQ(console.err, c.err);
    EXPECT_EQ(console.out, "");
  }
}

TEST(WriteEepromTest, HandsTheLibraryOnlyTheLowByteSoNothingBecomesARead) {
  struct Case {
    int value;
    int handed;
  };
  // Only the low eight bits survive: 0x1AB becomes 0xAB, 256 becomes 0, and -1 becomes 255 instead
  // of acting as a read request.
  const Case cases[] = {{0, 0}, {65, 65}, {255, 255}, {256, 0}, {0x1AB, 0xAB}, {-1, 255}, {-2, 254}, {-256, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SimulatedDeviceSet devices;
    devices.devices.resize(1);
    // The starting byte differs from each expected one, so a write that did not happen cannot pass
    // as a match.
    devices.devices[0].memory[9] = 0x5A;
    CallLog log;
    SimulatedVarnel library(devices, log);
    CapturingConsole console;
    EXPECT_EQ(WriteEeprom(0, 9, c.value, library, console), 1);
    ASSERT_EQ(devices.accesses.size(), 1u);
    EXPECT_EQ(devices.accesses[0].value, c.handed);
    EXPECT_EQ(devices.devices[0].memory[9], c.handed);
    EXPECT_EQ(console.err, "");
  }
}

TEST(EepromAccessTest, ConsecutiveFailuresRunTogetherOnOneLine) {
  SimulatedDeviceSet devices;
  devices.devices.resize(1);
  devices.failAllReads = true;
  devices.failAllWrites = true;
  CallLog log;
  SimulatedVarnel library(devices, log);
  CapturingConsole console;
  EXPECT_LT(ReadEeprom(0, 5, library, console), 0);
  EXPECT_EQ(WriteEeprom(0, 5, 1, library, console), 0);
  EXPECT_LT(ReadEeprom(0, 6, library, console), 0);
  // The messages carry no line end, so three failures in a row join up in call order.
  EXPECT_EQ(console.err, "Read errorWrite errorRead error");
}

}  // namespace
}  // namespace morvane
