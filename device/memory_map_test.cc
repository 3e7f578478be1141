/*
 * Pins the memory map down with two tables: contact flags against contact counts, and device
 * profiles with addresses against the meaning DescribeAddress should give. The second table walks
 * through the layouts by family and version, mostly at the edges of each key table and at the
 * addresses where the repeat switch or option flags may appear.
 */
#include "device/memory_map.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Kind = AddressMeaning::Kind;

TEST(MemoryMapTest, ContactsFromFlags) {
  // 0xF5 has both deciding bits clear and counts as one contact, however many others are set. -3
  // lacks bit 0x02 but has bit 0x08, so it gives three.
  const struct {
    int32_t flags;
    int32_t contacts;
  } cases[] = {{0x00, 1}, {0x02, 2}, {0x08, 3}, {0x0A, 3}, {0xF5, 1}, {-1, 3}, {-3, 3}, {0x102, 2}};
  // The flags appear in decimal in a failure message, so 0xF5 shows as 245.
  for (const auto& c : cases) EXPECT_EQ(ContactsFromFlags(c.flags), c.contacts) << "flags " << c.flags;
}

TEST(MemoryMapTest, DescribesEveryLayout) {
  struct Case {
    int32_t usbType;
    int32_t version;
    int32_t contacts;
    int32_t address;
    Kind kind;
    int32_t entry;
    bool repeatSwitch;
  };
  // Neighbouring rows hold both sides of a limit. The 0x42 table ends at 16 + 2 * 48 - 1 = 111,
  // the code of entry 47, and 112 is already outside. Address 36 changes its role with the
  // version: a switch outside the table in version 3, entry 6's modifier and switch together in
  // version 5, and a plain modifier in version 7.
  const Case cases[] = {
      // 0x41 below version 3: one pair at 6, repeat switch at 18 with two or three contacts.
      {0x41, 2, 1, 5, Kind::kBounce, -1, false},
      {0x41, 2, 1, 6, Kind::kEntryModifier, 0, false},
      {0x41, 2, 1, 7, Kind::kEntryCode, 0, false},
      {0x41, 2, 1, 8, Kind::kNotWritten, -1, false},
      {0x41, 2, 1, 18, Kind::kNotWritten, -1, false},
      {0x41, 2, 2, 18, Kind::kRepeatSwitch, 6, false},
      {0x41, -1, 3, 18, Kind::kRepeatSwitch, 6, false},
      {0x41, 0, 1, 24, Kind::kNotWritten, -1, false},
      // Version 3: three pairs at 24, repeat switch at 36.
      {0x41, 3, 1, 24, Kind::kEntryModifier, 0, false},
      {0x41, 3, 1, 29, Kind::kEntryCode, 2, false},
      {0x41, 3, 1, 30, Kind::kNotWritten, -1, false},
      {0x41, 3, 1, 36, Kind::kNotWritten, -1, false},
      {0x41, 3, 3, 36, Kind::kRepeatSwitch, 6, false},
      {0x41, 3, 2, 40, Kind::kNotWritten, -1, false},
      // Versions 4 to 6: eight pairs; 36 is pair 6's modifier and, with two
      // or three contacts, the repeat switch as well.
      {0x41, 4, 1, 36, Kind::kEntryModifier, 6, false},
      {0x41, 5, 2, 36, Kind::kEntryModifier, 6, true},
      {0x41, 6, 3, 37, Kind::kEntryCode, 6, false},
      {0x41, 6, 3, 39, Kind::kEntryCode, 7, false},
      {0x41, 6, 3, 40, Kind::kNotWritten, -1, false},
      // Version 7 and above: eight pairs and the option flags at 40.
      {0x41, 7, 1, 24, Kind::kEntryModifier, 0, false},
      {0x41, 7, 2, 36, Kind::kEntryModifier, 6, false},
      {0x41, 7, 1, 39, Kind::kEntryCode, 7, false},
      {0x41, 7, 1, 40, Kind::kOptionFlags, -1, false},
      {0x41, 9, 3, 40, Kind::kOptionFlags, -1, false},
      {0x41, 7, 1, 18, Kind::kNotWritten, -1, false},
      // 0x42: 48 pairs at 16; 40 is entry 12's modifier.
      {0x42, 0, 16, 5, Kind::kBounce, -1, false},
      {0x42, 7, 16, 15, Kind::kNotWritten, -1, false},
      {0x42, 7, 16, 16, Kind::kEntryModifier, 0, false},
      {0x42, 7, 16, 33, Kind::kEntryCode, 8, false},
      {0x42, 7, 16, 40, Kind::kEntryModifier, 12, false},
      {0x42, 3, 16, 111, Kind::kEntryCode, 47, false},
      {0x42, 3, 16, 112, Kind::kNotWritten, -1, false},
  };
  for (const Case& c : cases) {
    DeviceProfile profile;
    profile.usbType = c.usbType;
    profile.version = c.version;
    profile.contacts = c.contacts;
    const AddressMeaning meaning = DescribeAddress(profile, c.address);
    // The type is printed in decimal too: 65 stands for 0x41 and 66 for 0x42.
    EXPECT_EQ(meaning.kind, c.kind) << "type " << c.usbType << " version " << c.version << " contacts " << c.contacts
                                    << " address " << c.address;
    // An entry of -1 is expected where the address belongs to no pair, as with the bounce time and
    // option flags.
    EXPECT_EQ(meaning.entry, c.entry) << "address " << c.address;
    EXPECT_EQ(meaning.repeatSwitch, c.repeatSwitch) << "address " << c.address;
  }
}

}  // namespace
}  // namespace morvane
