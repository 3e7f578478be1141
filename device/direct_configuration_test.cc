#include "device/direct_configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "sim/call_log.h"
#include "sim/simulated_varnel.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Both ends are included: Range(24, 29) gives the six addresses of three key pairs.
std::vector<int> Range(int first, int last) {
  std::vector<int> addresses;
  for (int a = first; a <= last; ++a) addresses.push_back(a);
  return addresses;
}

// Joins address lists in the order given, so a whole pass can be spelled as bounce address, key
// table and trailing flag, and two passes as the same list twice.
std::vector<int> Cat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const std::vector<int>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The road as the driver runs it: the library object, OpenHalvorn, then
// ConfigureDevice.
struct Road {
  // The library object lives only for this call, so its destructor has already logged "~CVarnel"
  // when a test looks at the log. The config is passed by reference because the road adapts it in
  // place, which some tests check afterwards.
  int Run(KeyConfig& config) {
    SimulatedVarnel library(devices, log);
    const int count = library.OpenHalvorn();
    return ConfigureDevice(library, count, config, console);
  }

  // Addresses of every write attempt, failed ones included, in order.
  std::vector<int> WriteAddresses() const {
    std::vector<int> addresses;
    // The access list holds reads and writes together; a value of -1 marks a read, so those
    // entries are skipped.
    for (const EepromAccess& access : devices.accesses) {
      if (access.value != -1) addresses.push_back(access.address);
    }
    return addresses;
  }

  // Returns one value per attempt in order, so an address written once per pass yields two values
  // and an address that was never written yields an empty list.
  std::vector<int> ValuesWrittenTo(int address) const {
    std::vector<int> values;
    for (const EepromAccess& access : devices.accesses) {
      if (access.value != -1 && access.address == address) values.push_back(access.value);
    }
    return values;
  }

  // Compares whole lines, result included: a call that was made but returned something else does
  // not match.
  bool Logged(const std::string& line) const {
    return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
  }

  // These outlive the library object made in Run, which is why device memory, accesses and output
  // can be examined after the road has ended.
  SimulatedDeviceSet devices;
  CallLog log;
  CapturingConsole console;
};

// Pins the complete call sequence for version 7 with one contact. No bounce time is set, so
// address 5 is absent, and a pass is 16 table writes followed by the option flags at 40.
TEST(ConfigureDeviceTest, TypicalRunCallsTheLibraryInOrder) {
  Road road;
  road.devices.devices = {Device(0x41, 7, 0x00)};
  KeyConfig config = ShiftFour();
  EXPECT_EQ(road.Run(config), 0);

  std::vector<std::string> pass = {"AccessEEPROM 0 24 2 -> 0", "AccessEEPROM 0 25 4 -> 0"};
  // Pairs 1 to 7 are written although the config gives only two entries: the layout, not
  // entryCount, decides how many pairs go out.
  for (int address = 26; address <= 39; ++address)
    pass.push_back("AccessEEPROM 0 " + std::to_string(address) + " 0 -> 0");
  pass.push_back("AccessEEPROM 0 40 0 -> 0");
  std::vector<std::string> expected = {"CVarnel",
                                       "OpenHalvorn -> 1",
                                       "GetUSBType 0 -> 65",
                                       "GetVersion 0 -> 7",
                                       "ResetDevice 0 -> 0",
                                       "AccessEEPROM 0 0 -1 -> 0",
                                       "AccessEEPROM 0 0 -1 -> 0",
                                       "AccessEEPROM 0 3 -1 -> 0",
                                       "SetLED 0 3 15 -> 0"};
  // Inserted twice because both passes are identical; SetLED comes once, before the first.
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.push_back("~CVarnel");
  EXPECT_THAT(road.log.lines(), ElementsAreArray(expected));
  EXPECT_EQ(road.console.out, "");
  EXPECT_EQ(road.console.err, "");
}

TEST(ConfigureDeviceTest, WritesOfOnePassFollowTypeVersionAndContacts) {
  struct Case {
    const char* name;
    int usbType;
    int version;
    int contactFlags;
    std::vector<int> pass;
  };
  // The repeat switch lies 12 bytes past the table base, at 18 for base 6 and at 36 for base 24.
  // It is written on its own for two or three contacts below version 7; from version 4 the eight
  // pairs already cover 36, so that address then appears twice in a pass. Version 7 has the option
  // flags at 40 instead, and 0x42 has neither.
  const Case cases[] = {
      {"0x41 v2, one contact", 0x41, 2, 0x00, {5, 6, 7}},
      {"0x41 v0, one contact", 0x41, 0, 0x00, {5, 6, 7}},
      {"0x41 v-4, two contacts", 0x41, -4, 0x02, {5, 6, 7, 18}},
      {"0x41 v2, three contacts", 0x41, 2, 0x08, {5, 6, 7, 18}},
      {"0x41 v3, one contact", 0x41, 3, 0x00, Cat({{5}, Range(24, 29)})},
      {"0x41 v3, three contacts", 0x41, 3, 0x0A, Cat({{5}, Range(24, 29), {36}})},
      {"0x41 v4, one contact", 0x41, 4, 0x00, Cat({{5}, Range(24, 39)})},
      {"0x41 v6, two contacts", 0x41, 6, 0x02, Cat({{5}, Range(24, 39), {36}})},
      {"0x41 v7, one contact", 0x41, 7, 0x00, Cat({{5}, Range(24, 39), {40}})},
      {"0x41 v7, three contacts", 0x41, 7, 0x08, Cat({{5}, Range(24, 39), {40}})},
      {"0x41 v12, two contacts", 0x41, 12, 0x02, Cat({{5}, Range(24, 39), {40}})},
      {"0x42 v1", 0x42, 1, 0x00, Cat({{5}, Range(16, 111)})},
      {"0x42 v-1, contact flags ignored", 0x42, -1, 0x08, Cat({{5}, Range(16, 111)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    road.devices.devices = {Device(c.usbType, c.version, c.contactFlags)};
    KeyConfig config = ShiftFour();
    // A positive bounce time is needed for address 5 to open each pass. The repeat mask doesn't
    // change which addresses are written, only their values.
    config.bounceMs = 30;
    config.repeatMask = 1;
    EXPECT_EQ(road.Run(config), 0);
    EXPECT_THAT(road.WriteAddresses(), ElementsAreArray(Cat({c.pass, c.pass})));
    EXPECT_EQ(road.console.err, "");
  }
}

// Follows adapted entries to their addresses: entry k of a table based at 24 has its modifier at
// 24 + 2k and its code one higher, so entries 1, 3 and 5 have their codes at 27, 31 and 35.
TEST(ConfigureDeviceTest, AdaptedEntriesReachTheDevice) {
  struct Case {
    const char* name;
    int version;
    int contactFlags;
    int32_t repeatMask;
    std::vector<std::pair<int, std::vector<int>>> writes;  // address, values in order
  };
  // Four values at 36 for version 5 come from two passes, each writing entry 6's modifier once
  // with the pairs and once as the switch. Version 3 sends only three pairs, so 36 is written just
  // as the switch and 31 not at all. An empty list means that the address must see no write.
  const Case cases[] = {
      {"one contact v3, repeat mask in entry 2", 3, 0x00, 1, {{28, {1, 1}}, {29, {1, 1}}}},
      {"one contact v2, entry 2 changed but not sent", 2, 0x00, 1, {{6, {0, 0}}, {7, {4, 4}}, {28, {}}}},
      {"two contacts v5, repeat on contact 0",
       5,
       0x02,
       1,
       {{25, {4, 4}}, {27, {255, 255}}, {31, {255, 255}}, {35, {255, 255}}, {36, {255, 255, 255, 255}}}},
      {"two contacts v2, no repeat", 2, 0x02, 0, {{18, {0, 0}}}},
      {"three contacts v3, three pairs only", 3, 0x08, 4, {{27, {255, 255}}, {36, {255, 255}}, {31, {}}}},
      {"three contacts v7, no adaptation", 7, 0x08, 1, {{27, {0, 0}}, {36, {0x66, 0x66}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    road.devices.devices = {Device(0x41, c.version, c.contactFlags)};
    KeyConfig config;
    config.entries[0] = {0, 4};
    // Nonzero values make the adaptation visible: 0x66 has to turn into 0 or 255 on older firmware
    // with several contacts and must survive on version 7.
    config.entries[6] = {0x66, 0x17};
    config.entryCount = 8;
    config.repeatMask = c.repeatMask;
    EXPECT_EQ(road.Run(config), 0);
    for (const auto& [address, values] : c.writes) {
      SCOPED_TRACE(address);
      EXPECT_THAT(road.ValuesWrittenTo(address), ElementsAreArray(values));
    }
  }
}

// Repeat and stack clearing are set here to show that this family ignores them: its table runs
// from 16 to 111 without a gap, and address 40 is an ordinary table byte.
TEST(ConfigureDeviceTest, TheSixteenContactFamilyGetsAll48PairsAndNoFlags) {
  Road road;
  road.devices.devices = {Device(0x42, 9)};
  KeyConfig config;
  config.entries[0] = {kLeftCtrl, 0x1E};
  config.entries[1] = {0, 0};
  config.entries[2] = {kRightGui, 0x1F};
  // Too large for a byte: the config keeps 0x120 while the device receives 0x20.
  config.entries[3] = {0, 0x120};
  config.entryCount = 4;
  config.entries[12] = {0x33, 0x44};  // left over beyond entryCount
  config.entries[47] = {0x12, 0x34};
  config.repeatMask = 0xFFFF;
  config.stackClearSec = 5;
  config.stackClearSet = true;
  const KeyConfig before = config;
  EXPECT_EQ(road.Run(config), 0);

  EXPECT_THAT(road.WriteAddresses(), ElementsAreArray(Cat({Range(16, 111), Range(16, 111)})));
  for (size_t j = 0; j < kMaxEntries; ++j) {
    SCOPED_TRACE(j);
    // AdaptKeyTable must leave this family's entries alone, so config still equals the copy taken
    // before the run.
    EXPECT_EQ(config.entries[j].modifier, before.entries[j].modifier);
    EXPECT_EQ(config.entries[j].code, before.entries[j].code);
    EXPECT_EQ(road.devices.devices[0].memory[16 + 2 * j], before.entries[j].modifier & 0xFF);
    EXPECT_EQ(road.devices.devices[0].memory[17 + 2 * j], before.entries[j].code & 0xFF);
  }
  EXPECT_THAT(road.ValuesWrittenTo(33), ElementsAre(255, 255));  // entry 8's preset code
  // Entry 12's modifier lies at 16 + 2 * 12 = 40. Seeing 0x33 once per pass and nothing else
  // proves that no option flags overwrote it.
  EXPECT_THAT(road.ValuesWrittenTo(40), ElementsAre(0x33, 0x33));
  // The contact count of this family is fixed, so its flags at address 3 are not read.
  EXPECT_FALSE(road.Logged("AccessEEPROM 0 3 -1 -> 0"));
}

TEST(ConfigureDeviceTest, BounceTimeIsMaskedAndOnlyWrittenWhenPositive) {
  struct Case {
    int32_t bounceMs;
    std::vector<int> written;
  };
  // Zero and negative times cause no write at all, whereas 64 is positive and does cause one, of
  // value 0, because the mask is applied after the test for a positive time. 100 is 64 + 36 and
  // leaves 36.
  const Case cases[] = {{0, {}}, {-5, {}}, {1, {1, 1}}, {30, {30, 30}}, {63, {63, 63}}, {64, {0, 0}}, {100, {36, 36}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bounceMs);
    Road road;
    road.devices.devices = {Device(0x41, 7)};
    KeyConfig config = ShiftFour();
    config.bounceMs = c.bounceMs;
    EXPECT_EQ(road.Run(config), 0);
    EXPECT_THAT(road.ValuesWrittenTo(5), ElementsAreArray(c.written));
    if (!c.written.empty()) {
      // When present, the bounce write has to come before the key table.
      EXPECT_EQ(road.WriteAddresses().front(), 5);
    }
  }
}

TEST(ConfigureDeviceTest, OptionFlagsCarryRepeatAndStackClear) {
  struct Case {
    int32_t repeatMask;
    int32_t stackClearSec;
    bool stackClearSet;
    int flags;
  };
  // In 0x54 the 5 is the seconds, 0x04 says that stack clearing was set, and repeat would add
  // 0x02. Seconds of 20 leave 4 in the upper half and 16 leaves 0, while -3 adds nothing. The mask
  // 0x800000 shows that a high contact's bit alone is enough to turn repeat on.
  const Case cases[] = {
      {0, 0, false, 0x00}, {4, 0, false, 0x02}, {1, 0, true, 0x06},         {0, 5, true, 0x54}, {0, 20, true, 0x44},
      {0, 15, true, 0xF4}, {0, -3, true, 0x04}, {0x800000, -3, true, 0x06}, {2, 1, true, 0x16}, {0, 16, true, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.repeatMask << " " << c.stackClearSec << " " << c.stackClearSet);
    Road road;
    road.devices.devices = {Device(0x41, 7)};
    KeyConfig config = ShiftFour();
    config.repeatMask = c.repeatMask;
    config.stackClearSec = c.stackClearSec;
    config.stackClearSet = c.stackClearSet;
    EXPECT_EQ(road.Run(config), 0);
    EXPECT_THAT(road.ValuesWrittenTo(40), ElementsAre(c.flags, c.flags));
    // The flags must be the last write of the road.
    EXPECT_EQ(road.WriteAddresses().back(), 40);
  }
}

// A raw -1 passed as a value would ask the library to read instead of write, so values have to be
// cut to their low byte first: 256 becomes 0, -1 becomes 255, -2 becomes 254 and 0x1FF becomes
// 255.
TEST(ConfigureDeviceTest, OutOfByteValuesGoOutAsTheirLowByteNeverAsAReadRequest) {
  Road road;
  road.devices.devices = {Device(0x41, 7)};
  // Decimal 17, a value the test never writes, so a read made by mistake at address 25 would show
  // up in the log as "-> 17".
  road.devices.devices[0].memory[25] = 0x11;
  KeyConfig config;
  config.entries[0] = {256, -1};
  config.entries[1] = {-2, 0x1FF};
  config.entryCount = 2;
  EXPECT_EQ(road.Run(config), 0);
  EXPECT_THAT(road.ValuesWrittenTo(24), ElementsAre(0, 0));
  EXPECT_THAT(road.ValuesWrittenTo(25), ElementsAre(255, 255));
  EXPECT_THAT(road.ValuesWrittenTo(26), ElementsAre(254, 254));
  EXPECT_THAT(road.ValuesWrittenTo(27), ElementsAre(255, 255));
  EXPECT_EQ(road.devices.devices[0].memory[25], 255);
  EXPECT_FALSE(road.Logged("AccessEEPROM 0 25 -1 -> 17"));
  EXPECT_EQ(config.entries[0].code, -1);  // the table itself keeps the whole value
}

// Shows which failures shorten a pass, which end the road and which only raise the status.
// failingWrites makes an address fail on each attempt, while failingWriteAttempts picks attempts
// by number, counted from 1 per address across both passes.
TEST(ConfigureDeviceTest, FailuresAreReportedAndShapeThePasses) {
  struct Case {
    const char* name;
    int version;
    int contactFlags;
    std::set<int> failingReads;
    std::set<int> failingWrites;
    std::map<int, std::set<int>> failingWriteAttempts;
    bool failAllWrites;
    std::vector<int> writes;
    int status;
    std::string err;
  };
  const std::string twice = "Write errorWrite error";
  const std::vector<int> fullPassV7 = Cat({{5}, Range(24, 39), {40}});
  // With version 5 and two contacts, attempt 1 at 36 belongs to the pair loop and attempt 2 is the
  // switch, whose failure ends the road in pass 1. At version 2 only the switch writes 18, so
  // attempt 2 falls in pass 2. If all writes fail, version 7 tries 5, 24 and 40 in both passes and
  // prints six errors; version 4 with two contacts stops at the switch after three.
  const Case cases[] = {
      {"no fault", 7, 0, {}, {}, {}, false, Cat({fullPassV7, fullPassV7}), 0, ""},
      {"pair 3 modifier fails in pass 1",
       7,
       0,
       {},
       {},
       {{30, {1}}},
       false,
       Cat({{5}, Range(24, 30), {40}, fullPassV7}),
       1,
       "Write error"},
      {"pair 3 code fails in pass 1",
       7,
       0,
       {},
       {},
       {{31, {1}}},
       false,
       Cat({{5}, Range(24, 31), {40}, fullPassV7}),
       1,
       "Write error"},
      {"pair 3 code fails in both passes, repeat switch still written",
       5,
       0x02,
       {},
       {31},
       {},
       false,
       Cat({{5}, Range(24, 31), {36}, {5}, Range(24, 31), {36}}),
       1,
       twice},
      {"repeat switch fails in pass 1",
       5,
       0x02,
       {},
       {},
       {{36, {2}}},
       false,
       Cat({{5}, Range(24, 39), {36}}),
       1,
       "Write error"},
      {"repeat switch fails at version 2", 2, 0x08, {}, {18}, {}, false, {5, 6, 7, 18}, 1, "Write error"},
      {"repeat switch fails in pass 2 only",
       2,
       0x08,
       {},
       {},
       {{18, {2}}},
       false,
       {5, 6, 7, 18, 5, 6, 7, 18},
       1,
       "Write error"},
      {"bounce write fails", 7, 0, {}, {5}, {}, false, Cat({fullPassV7, fullPassV7}), 1, twice},
      {"option flags write fails", 7, 0, {}, {40}, {}, false, Cat({fullPassV7, fullPassV7}), 1, twice},
      {"every write fails at version 7", 7, 0x08, {}, {}, {}, true, {5, 24, 40, 5, 24, 40}, 1, twice + twice + twice},
      {"every write fails at version 4 with two contacts",
       4,
       0x02,
       {},
       {},
       {},
       true,
       {5, 24, 36},
       1,
       "Write errorWrite errorWrite error"},
      {"reads of address 0 fail", 7, 0, {0}, {}, {}, false, Cat({fullPassV7, fullPassV7}), 0, "Read errorRead error"},
      {"contact flags cannot be read", 7, 0, {3}, {}, {}, false, {}, 1, "Read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    road.devices.devices = {Device(0x41, c.version, c.contactFlags)};
    road.devices.failingReads = c.failingReads;
    road.devices.failingWrites = c.failingWrites;
    road.devices.failingWriteAttempts = c.failingWriteAttempts;
    road.devices.failAllWrites = c.failAllWrites;
    KeyConfig config = ShiftFour();
    config.bounceMs = 30;
    config.repeatMask = 1;
    EXPECT_EQ(road.Run(config), c.status);
    EXPECT_THAT(road.WriteAddresses(), ElementsAreArray(c.writes));
    EXPECT_EQ(road.console.err, c.err);
    // The LED is set just before the first write, so it must be absent in the one case where the
    // road ends at the contact flags and no write is attempted.
    EXPECT_EQ(road.Logged("SetLED 0 3 15 -> 0"), !c.writes.empty());
  }
}

// Checks that a failed flag read leaves both sides untouched: no SetLED, no write, no debug report
// although debug is on, and no change to the caller's table.
TEST(ConfigureDeviceTest, UnreadableContactFlagsEndTheRoadBeforeAnythingChanges) {
  Road road;
  road.devices.devices = {Device(0x41, 2, 0x02)};
  road.devices.failingReads = {3};
  KeyConfig config = ShiftFour();
  config.debug = true;
  config.repeatMask = 1;
  // With two contacts and repeat on, adaptation would replace this code with 0xFF, so finding 0x2C
  // afterwards proves that it never ran.
  config.entries[1] = {0, 0x2C};
  EXPECT_EQ(road.Run(config), 1);
  EXPECT_THAT(road.log.lines(), ElementsAre("CVarnel", "OpenHalvorn -> 1", "GetUSBType 0 -> 65", "GetVersion 0 -> 2",
                                            "ResetDevice 0 -> 0", "AccessEEPROM 0 0 -1 -> 0",
                                            "AccessEEPROM 0 0 -1 -> 0", "AccessEEPROM 0 3 -1 -> -1", "~CVarnel"));
  EXPECT_EQ(road.console.err, "Read error");
  EXPECT_EQ(road.console.out, "");
  EXPECT_EQ(config.entries[1].code, 0x2C);  // no adaptation
  EXPECT_EQ(config.entries[6].modifier, 0);
}

TEST(ProbeDeviceTest, ContactFlagsGiveTheContactCount) {
  struct Case {
    int usbType;
    int flags;
    int contacts;
  };
  // Only bits 0x02 and 0x08 count, and 0x08 wins when both are set, so 0x0A means three contacts.
  // 0xF5 has neither bit and gives one; 0xF7 has only 0x02 of the two and gives two. For 0x42 the
  // flags make no difference.
  const Case cases[] = {{0x41, 0x00, 1}, {0x41, 0x02, 2}, {0x41, 0x08, 3},  {0x41, 0x0A, 3},
                        {0x41, 0xF5, 1}, {0x41, 0xF7, 2}, {0x42, 0x08, 16}, {0x42, 0x00, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usbType << " " << c.flags);
    SimulatedDeviceSet devices;
    // The probed device sits at index 1 so that a call using index 0 instead of profile.index
    // would show in the log.
    devices.devices = {Device(0x30, 1), Device(c.usbType, 5, c.flags)};
    CallLog log;
    CapturingConsole console;
    DeviceProfile profile;
    {
      // The inner scope ends the library's life before the log is compared, which expects
      // "~CVarnel" as its last line.
      SimulatedVarnel library(devices, log);
      profile.index = 1;
      profile.usbType = c.usbType;
      profile.version = 5;
      EXPECT_TRUE(ProbeDevice(library, profile, console));
    }
    EXPECT_EQ(profile.contacts, c.contacts);
    std::vector<std::string> expected = {"CVarnel", "ResetDevice 1 -> 0", "AccessEEPROM 1 0 -1 -> 0",
                                         "AccessEEPROM 1 0 -1 -> 0"};
    // Only the 0x41 family reads address 3, after the two reads of address 0.
    if (c.usbType == 0x41) expected.push_back("AccessEEPROM 1 3 -1 -> " + std::to_string(c.flags));
    expected.push_back("~CVarnel");
    EXPECT_THAT(log.lines(), ElementsAreArray(expected));
    EXPECT_EQ(console.err, "");
  }
}

TEST(ProbeDeviceTest, FailsWhenTheContactFlagsCannotBeRead) {
  SimulatedDeviceSet devices;
  devices.devices = {Device(0x41, 5, 0x08)};
  devices.failingReads = {3};
  CallLog log;
  CapturingConsole console;
  SimulatedVarnel library(devices, log);
  DeviceProfile profile;
  profile.usbType = 0x41;
  profile.version = 5;
  EXPECT_FALSE(ProbeDevice(library, profile, console));
  EXPECT_EQ(console.err, "Read error");
}

// An unsupported device comes first and a second supported one last. The road must pass over
// device 0 after asking both its type and version, settle on device 1 and leave device 2 unqueried
// and unwritten.
TEST(SelectDeviceTest, TakesTheFirstSupportedDeviceAndQueriesNoFurther) {
  Road road;
  road.devices.devices = {Device(0x30, 1), Device(0x42, 2), Device(0x41, 7)};
  KeyConfig config = ShiftFour();
  EXPECT_EQ(road.Run(config), 0);
  const std::vector<std::string>& lines = road.log.lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              ElementsAre("CVarnel", "OpenHalvorn -> 3", "GetUSBType 0 -> 48", "GetVersion 0 -> 1",
                          "GetUSBType 1 -> 66", "GetVersion 1 -> 2", "ResetDevice 1 -> 0"));
  EXPECT_THAT(lines, Not(testing::Contains(StartsWith("GetUSBType 2"))));
  EXPECT_THAT(lines, Not(testing::Contains(StartsWith("GetVersion 2"))));
  EXPECT_TRUE(road.Logged("SetLED 1 3 15 -> 0"));
  for (const EepromAccess& access : road.devices.accesses) EXPECT_EQ(access.device, 1);
  EXPECT_EQ(road.devices.devices[2].memory[17], 0);
  // For 0x42 the table starts at 16, so address 17 holds the code of entry 0, the 4 from
  // ShiftFour.
  EXPECT_EQ(road.devices.devices[1].memory[17], 4);

  CallLog log;
  // Calls SelectDevice on its own with a fresh log to check the returned profile, which Run does
  // not expose.
  SimulatedVarnel library(road.devices, log);
  const std::optional<DeviceProfile> profile = SelectDevice(library, 3);
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->index, 1);
  EXPECT_EQ(profile->usbType, 0x42);
  EXPECT_EQ(profile->version, 2);
}

TEST(SelectDeviceTest, StopsAtAFirstSupportedDevice) {
  Road road;
  road.devices.devices = {Device(0x41, 3), Device(0x42, 1)};
  KeyConfig config = ShiftFour();
  EXPECT_EQ(road.Run(config), 0);
  // A call on device 1 would carry its index between spaces, as in "GetUSBType 1 -> 66". No
  // address or value in this run is 1, so the pattern cannot match by accident.
  EXPECT_THAT(road.log.lines(), Not(testing::Contains(HasSubstr(" 1 "))));
}

TEST(SelectDeviceTest, NoSupportedFamilyEndsTheRoadUntouched) {
  Road road;
  // 0x40 and 0x43 border on the supported types, and 0x141 has 0x41 as its low byte, so the type
  // must be compared as a whole. Each device is queried before the road gives up.
  road.devices.devices = {Device(0x40, 7), Device(0x43, 7), Device(0x141, 7), Device(0x00, 0)};
  KeyConfig config = ShiftFour();
  EXPECT_EQ(road.Run(config), 1);
  EXPECT_EQ(road.console.err, "no valid device found\n");
  EXPECT_EQ(road.console.out, "");
  EXPECT_THAT(road.log.lines(), ElementsAre("CVarnel", "OpenHalvorn -> 4", "GetUSBType 0 -> 64", "GetVersion 0 -> 7",
                                            "GetUSBType 1 -> 67", "GetVersion 1 -> 7", "GetUSBType 2 -> 321",
                                            "GetVersion 2 -> 7", "GetUSBType 3 -> 0", "GetVersion 3 -> 0", "~CVarnel"));
  EXPECT_TRUE(road.devices.accesses.empty());
}

TEST(AdaptKeyTableTest, ChangesOnlyTheEntriesOfOlderThreeContactFirmware) {
  struct Change {
    int entry;
    KeyEntry value;
  };
  struct Case {
    const char* name;
    int usbType;
    int version;
    int contacts;
    int32_t repeatMask;
    std::vector<Change> changes;
  };
  // Each change lists the full entry expected afterwards: {1, {11, 0xFF}} means that entry 1 keeps
  // modifier 11 and only its code is replaced. With one contact the mask lands in both fields of
  // entry 2 uncut, here 0x1005. An empty list demands an untouched table.
  const Case cases[] = {
      {"one contact v6, no repeat", 0x41, 6, 1, 0, {{2, {0, 0}}}},
      {"one contact v-1, mask 0x1005", 0x41, -1, 1, 0x1005, {{2, {0x1005, 0x1005}}}},
      {"one contact v7", 0x41, 7, 1, 5, {}},
      {"two contacts v5, repeat", 0x41, 5, 2, 1, {{1, {11, 0xFF}}, {3, {13, 0xFF}}, {5, {15, 0xFF}}, {6, {0xFF, 26}}}},
      {"three contacts v3, high repeat bit",
       0x41,
       3,
       3,
       0x800000,
       {{1, {11, 0xFF}}, {3, {13, 0xFF}}, {5, {15, 0xFF}}, {6, {0xFF, 26}}}},
      {"two contacts v6, no repeat", 0x41, 6, 2, 0, {{6, {0, 26}}}},
      {"three contacts v7, repeat", 0x41, 7, 3, 1, {}},
      {"sixteen contacts", 0x42, 1, 16, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyConfig config;
    // Distinct values per entry reveal a change made to the wrong entry or field.
    for (int k = 0; k < kMaxEntries; ++k) config.entries[static_cast<size_t>(k)] = {10 + k, 20 + k};
    config.entryCount = 8;
    config.repeatMask = c.repeatMask;
    config.bounceMs = 7;
    std::array<KeyEntry, kMaxEntries> expected = config.entries;
    for (const Change& change : c.changes) expected[static_cast<size_t>(change.entry)] = change.value;
    DeviceProfile profile;
    profile.usbType = c.usbType;
    profile.version = c.version;
    profile.contacts = c.contacts;
    AdaptKeyTable(config, profile);
    for (size_t k = 0; k < kMaxEntries; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(config.entries[k].modifier, expected[k].modifier);
      EXPECT_EQ(config.entries[k].code, expected[k].code);
    }
    // Adaptation may touch the entries only; WriteConfiguration still needs the mask and the
    // bounce time as given.
    EXPECT_EQ(config.repeatMask, c.repeatMask);
    EXPECT_EQ(config.entryCount, 8);
    EXPECT_EQ(config.bounceMs, 7);
  }
}

TEST(SelectLayoutTest, LayoutFollowsFamilyAndVersion) {
  struct Case {
    int usbType;
    int version;
    int baseAddress;
    int pairCount;
  };
  // Versions 2, 3 and 4 straddle both steps of the 0x41 layout, first the move from base 6 to 24
  // and then the growth from three to eight pairs. Negative versions count as older than 3 for
  // 0x41 and change nothing for 0x42.
  const Case cases[] = {{0x41, -1, 6, 1}, {0x41, 0, 6, 1},   {0x41, 2, 6, 1},    {0x41, 3, 24, 3},  {0x41, 4, 24, 8},
                        {0x41, 7, 24, 8}, {0x41, 99, 24, 8}, {0x42, -5, 16, 48}, {0x42, 2, 16, 48}, {0x42, 9, 16, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usbType << " v" << c.version);
    DeviceProfile profile;
    profile.usbType = c.usbType;
    profile.version = c.version;
    profile.contacts = c.usbType == 0x42 ? 16 : 1;
    const KeyTableLayout layout = SelectLayout(profile);
    EXPECT_EQ(layout.baseAddress, c.baseAddress);
    EXPECT_EQ(layout.pairCount, c.pairCount);
  }
}

TEST(ConfigureDeviceTest, DebugReportComesAfterTheAdaptationAndBeforeTheWrites) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    Road road;
    road.devices.devices = {Device(0x41, 3, 0x00)};
    KeyConfig config = ShiftFour();
    // Three entries make the report print entry 2, where adaptation has put the mask; the "01 01"
    // in the expected text shows that the table was adapted before it was printed.
    config.entryCount = 3;
    config.repeatMask = 1;
    config.debug = debug;
    EXPECT_EQ(road.Run(config), 0);
    const std::vector<std::string>& lines = road.log.lines();
    // With no bounce time set, address 5 is touched only by the report, so this read marks when
    // the report ran.
    const auto reportRead = std::find(lines.begin(), lines.end(), "AccessEEPROM 0 5 -1 -> 0");
    const auto led = std::find(lines.begin(), lines.end(), "SetLED 0 3 15 -> 0");
    ASSERT_NE(led, lines.end());
    if (debug) {
      // If the report read were missing, find would return the end of the log, which is not before
      // the LED line, and the check would fail.
      EXPECT_LT(reportRead, led);
      EXPECT_THAT(road.console.out,
                  StartsWith("Configure device 0 (type=41, version=3, contacts=1)  02 04, 00 00, 01 01, "
                             "repeat=1\nPrevious settings are:\n"));
    } else {
      EXPECT_EQ(reportRead, lines.end());
      EXPECT_EQ(road.console.out, "");
    }
  }
}

}  // namespace
}  // namespace morvane
