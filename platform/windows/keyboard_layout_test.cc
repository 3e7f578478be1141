#include <gtest/gtest.h>

#include "base/hid_keys.h"
#include "platform/platform.h"

namespace morvane {
namespace {

// Whatever the layout, it has a name, and each letter key types one
// character on it (a letter of its own script, or punctuation on AZERTY's
// m key).
TEST(WindowsKeyboardLayoutTest, TheConsolesLayoutTypesOnEveryLetterKey) {
  const KeyboardLayout layout = ReadPlatformKeyboardLayout();
  ASSERT_FALSE(layout.name.empty());
  EXPECT_EQ(layout.source, "Windows");
  for (int32_t usage = 0x04; usage <= 0x1D; ++usage) {
    const auto typed = layout.typed.find(usage);
    ASSERT_NE(typed, layout.typed.end()) << *KeyNameOfCode(usage);
    EXPECT_FALSE(typed->second.empty());
  }
  // Keys that type no character are not in the record.
  EXPECT_EQ(layout.typed.count(0x28), 0u);
  EXPECT_EQ(layout.typed.count(0x3A), 0u);
}

}  // namespace
}  // namespace morvane
