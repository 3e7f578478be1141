#include "device/settings_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "sim/call_log.h"
#include "sim/simulated_varnel.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// One device, the library and the console around a report.
struct Report {
  // Creates device 0, the one a profile addresses when its index is left alone.
  Report() { devices.devices.resize(1); }

  // The library lives for one call, but console and accesses belong to the fixture and accumulate,
  // so a second call would return both reports joined together.
  std::string Print(const DeviceProfile& profile, const KeyConfig& config) {
    SimulatedVarnel library(devices, log);
    PrintSettingsReport(library, profile, config, console);
    return console.out;
  }

  std::vector<int> AddressesRead() const {
    std::vector<int> addresses;
    for (const EepromAccess& access : devices.accesses) {
      // A value of -1 marks a read request; writes are left out of the list.
      if (access.value == -1) addresses.push_back(access.address);
    }
    return addresses;
  }

  int& Memory(int address) { return devices.devices[0].memory[static_cast<size_t>(address)]; }

  SimulatedDeviceSet devices;
  CallLog log;
  CapturingConsole console;
};

// With version 3 the key table sits at 24 and has three pairs, exactly the range the report shows.
DeviceProfile OneContactVersion3() {
  DeviceProfile profile;
  profile.usbType = 0x41;
  profile.version = 3;
  profile.contacts = 1;
  return profile;
}

TEST(SettingsReportTest, PrintsThePlannedTableAndThePreviousSettings) {
  Report report;
  report.Memory(5) = 10;
  report.Memory(24) = 0x02;
  report.Memory(25) = 0x04;
  report.Memory(26) = 0x11;
  report.Memory(27) = 0x2c;
  report.Memory(28) = 0x08;
  // The zero code ends the list after its modifier at 28 has been read, so address 28 is among the
  // reads although its 0x08 is not printed.
  report.Memory(29) = 0;
  KeyConfig config = ShiftFour();
  config.bounceMs = 20;
  // The number before each pair is its distance from address 24, hence 0 and 2. Modifier 0x11
  // combines bits 0x01 and 0x10, giving "cC".
  EXPECT_EQ(report.Print(OneContactVersion3(), config),
            "Configure device 0 (type=41, version=3, contacts=1)  02 04, 00 00, repeat=0, bounce=20\n"
            "Previous settings are:\n"
            "Bounce time = 10 ms\n"
            "0: code=0x04 modifier=s\n"
            "2: code=0x2c modifier=cC\n"
            "\n");
  EXPECT_THAT(report.AddressesRead(), ElementsAreArray({5, 24, 25, 26, 27, 28, 29}));
  EXPECT_EQ(report.console.err, "");
  // Seven accesses in total, equal to the seven reads above, leave no room for a write.
  EXPECT_EQ(report.devices.accesses.size(), 7u);  // reads only
}

TEST(SettingsReportTest, AnEmptyFirstCodeEndsThePreviousPairsAtOnce) {
  Report report;
  report.Memory(5) = 33;
  report.Memory(24) = 0x02;
  report.Memory(25) = 0;
  // A usable code in the second pair shows that the report stops at the first empty one instead of
  // skipping it.
  report.Memory(27) = 0x05;
  EXPECT_EQ(report.Print(OneContactVersion3(), ShiftFour()),
            "Configure device 0 (type=41, version=3, contacts=1)  02 04, 00 00, repeat=0\n"
            "Previous settings are:\n"
            "Bounce time = 33 ms\n"
            "\n");
  EXPECT_THAT(report.AddressesRead(), ElementsAreArray({5, 24, 25}));
}

TEST(SettingsReportTest, ShowsAtMostThreePreviousPairs) {
  Report report;
  // Each byte holds its own address, so a misplaced read would show in the output. Address 24 is
  // 0x18, bits 0x08 and 0x10, which gives "gC". Codes at 29 and 31 are nonzero, so only the limit
  // of three pairs ends the list.
  for (int address = 24; address <= 31; ++address) report.Memory(address) = address;
  const std::string out = report.Print(OneContactVersion3(), ShiftFour());
  EXPECT_THAT(out, testing::EndsWith("Bounce time = 0 ms\n"
                                     "0: code=0x19 modifier=gC\n"
                                     "2: code=0x1b modifier=sgC\n"
                                     "4: code=0x1d modifier=agC\n"
                                     "\n"));
  EXPECT_THAT(report.AddressesRead(), ElementsAreArray({5, 24, 25, 26, 27, 28, 29}));
}

TEST(SettingsReportTest, ModifierLettersFollowTheBitOrder) {
  struct Case {
    int modifier;
    const char* letters;
  };
  // Letters follow the bits from lowest to highest: 0xA5 is 0x01, 0x04, 0x20 and 0x80, giving
  // "caSG".
  const Case cases[] = {{0x00, ""},   {0x01, "c"},    {0x02, "s"},       {0x04, "a"}, {0x08, "g"},
                        {0x10, "C"},  {0x20, "S"},    {0x40, "A"},       {0x80, "G"}, {0x22, "sS"},
                        {0x90, "CG"}, {0xA5, "caSG"}, {0xFF, "csagCSAG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    Report report;
    report.Memory(24) = c.modifier;
    // The code must be nonzero for the pair to be printed; the untouched code at 27 then ends the
    // list after one line.
    report.Memory(25) = 0x07;
    const std::string out = report.Print(OneContactVersion3(), ShiftFour());
    EXPECT_THAT(out, testing::EndsWith(std::string("0: code=0x07 modifier=") + c.letters + "\n\n"));
  }
}

TEST(SettingsReportTest, FailedReadsArePrintedAsIfRead) {
  Report report;
  report.devices.failAllReads = true;
  // A failed read yields -1, which is not the 0 that ends the table, so all three pairs are
  // printed. Its low eight bits are all set, hence every modifier letter.
  EXPECT_EQ(report.Print(OneContactVersion3(), ShiftFour()),
            "Configure device 0 (type=41, version=3, contacts=1)  02 04, 00 00, repeat=0\n"
            "Previous settings are:\n"
            "Bounce time = -1 ms\n"
            "0: code=0xffffffff modifier=csagCSAG\n"
            "2: code=0xffffffff modifier=csagCSAG\n"
            "4: code=0xffffffff modifier=csagCSAG\n"
            "\n");
  // One message for the bounce time and two for each of the three pairs.
  EXPECT_EQ(report.console.err, "Read errorRead errorRead errorRead errorRead errorRead errorRead error");
}

TEST(SettingsReportTest, HeadingShowsWholeValuesOfTheGivenEntriesOnly) {
  struct Case {
    const char* name;
    int usbType;
    int32_t entryCount;
    int32_t bounceMs;
    int32_t repeatMask;
    const char* heading;
  };
  // Entries print as unsigned 32-bit hex, so 256 shows as 100 and -2 as fffffffe, while the repeat
  // mask stays signed decimal. A bounce of 0 or -3 is left out; 1 is printed.
  const Case cases[] = {
      {"negative and 256", 0x41, 4, 0, 0,
       "Configure device 2 (type=41, version=6, contacts=2)  05 100, fffffffe ffffffff, 00 00, ff 2c, repeat=0\n"},
      {"only the first entry", 0x41, 1, 64, 5,
       "Configure device 2 (type=41, version=6, contacts=2)  05 100, repeat=5, "
       "bounce=64\n"},
      {"negative bounce", 0x42, 2, -3, -1,
       "Configure device 2 (type=42, version=6, contacts=2)  05 100, fffffffe ffffffff, repeat=-1\n"},
      {"no entry", 0x42, 0, 1, 0, "Configure device 2 (type=42, version=6, contacts=2)  repeat=0, bounce=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Report report;
    // Index 2 needs three devices to exist.
    report.devices.devices.resize(3);
    DeviceProfile profile;
    profile.index = 2;
    profile.usbType = c.usbType;
    profile.version = 6;
    profile.contacts = 2;
    KeyConfig config;
    config.entries[0] = {5, 256};
    config.entries[1] = {-2, -1};
    config.entries[3] = {0xFF, 0x2C};
    // Lies beyond the largest entry count used here, 4, so it must not appear in a heading.
    config.entries[4] = {0x11, 0x22};
    config.entryCount = c.entryCount;
    config.bounceMs = c.bounceMs;
    config.repeatMask = c.repeatMask;
    EXPECT_THAT(report.Print(profile, config), StartsWith(std::string(c.heading) + "Previous settings are:\n"));
    // The index from the profile has to reach the library, not just the heading.
    for (const EepromAccess& access : report.devices.accesses) EXPECT_EQ(access.device, 2);
  }
}

}  // namespace
}  // namespace morvane
