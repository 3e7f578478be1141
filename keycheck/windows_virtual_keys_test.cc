#include "keycheck/windows_virtual_keys.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(WindowsVirtualKeysTest, MapsVirtualKeysToUsages) {
  struct Case {
    uint16_t virtualKey;
    uint16_t scanCode;
    bool enhanced;
    int32_t usage;
  } cases[] = {
      {'A', 0x1e, false, 0x04},  {'0', 0x0b, false, 0x27},  {0x0d, 0x1c, false, 0x28}, {0x0d, 0x1c, true, 0x58},
      {0x70, 0x3b, false, 0x3a}, {0x87, 0x76, false, 0x73}, {0x10, 0x2a, false, 0xe1}, {0x10, 0x36, false, 0xe5},
      {0x11, 0x1d, false, 0xe0}, {0x11, 0x1d, true, 0xe4},  {0x12, 0x38, true, 0xe6},  {0x26, 0x48, true, 0x52},
      {0xde, 0x28, false, 0x34}, {0x69, 0x49, false, 0x61},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HidUsageOfVirtualKey(c.virtualKey, c.scanCode, c.enhanced), c.usage) << c.virtualKey;
  }
  EXPECT_FALSE(HidUsageOfVirtualKey(0xff, 0, false));
}

// On a French layout the key a gives VK_Q and the key m VK_OEM_COMMA: the
// scan code says which key it was; without one, the virtual key does.
TEST(WindowsVirtualKeysTest, TheScanCodeNamesTheKeyWhateverTheLayout) {
  EXPECT_EQ(HidUsageOfVirtualKey('Q', 0x1e, false), 0x04);
  EXPECT_EQ(HidUsageOfVirtualKey(0xbc, 0x32, false), 0x10);
  EXPECT_EQ(HidUsageOfVirtualKey('Q', 0, false), 0x14);
  EXPECT_EQ(TypingUsageOfScanCode(0x2b), 0x31);          // the backslash key, not Non-US #
  EXPECT_EQ(TypingUsageOfScanCode(0x3b), std::nullopt);  // F1 types nothing
  EXPECT_EQ(TypingUsageOfScanCode(98), std::nullopt);    // past the plain scan codes
}

}  // namespace
}  // namespace morvane
