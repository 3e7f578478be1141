#include "sim/key_names.h"

#include <gtest/gtest.h>

#include "base/hid_keys.h"

namespace morvane {
namespace {

// --show names every key as the command line names it, and the name reads
// back as the code.
TEST(KeyNamesTest, EveryNamedCodeReadsBack) {
  for (int32_t code = 0; code <= 0xff; ++code) {
    const std::string name = HidUsageName(code);
    if (name.rfind("0x", 0) == 0) {
      EXPECT_EQ(KeyCodeOfName(name), std::nullopt) << name;
    } else {
      EXPECT_EQ(KeyCodeOfName(name), code) << name;
    }
  }
}

TEST(KeyNamesTest, HidUsageNames) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {0x04, "a"},
      {0x1d, "z"},
      {0x1e, "digit1"},
      {0x27, "digit0"},
      {0x28, "enter"},
      {0x29, "esc"},
      {0x2c, "space"},
      {0x2d, "minus"},
      {0x32, "nonushash"},
      {0x3a, "f1"},
      {0x45, "f12"},
      {0x54, "kpslash"},
      {0x57, "kpplus"},
      {0x58, "kpenter"},
      {0x62, "kp0"},
      {0x65, "application"},
      {0x68, "f13"},
      {0x73, "f24"},
      {0xe0, "leftctrl"},
      {0xe7, "rightgui"},
      // Outside the named range: hexadecimal.
      {0x00, "0x00"},
      {0x03, "0x03"},
      {0xa5, "0xa5"},  // reserved usages have no name
      {0xdf, "0xdf"},
      {0xe8, "0xe8"},
      {0xff, "0xff"},
      {0x100, "0x100"},
      {-1, "0xffffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(HidUsageName(c.code), c.name) << "code " << c.code;
}

}  // namespace
}  // namespace morvane
