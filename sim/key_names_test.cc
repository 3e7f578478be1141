#include "sim/key_names.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(KeyNamesTest, HidUsageNames) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {0x04, "a"},
      {0x1d, "z"},
      {0x1e, "1"},
      {0x26, "9"},
      {0x27, "0"},
      {0x28, "Enter"},
      {0x29, "Escape"},
      {0x2a, "Backspace"},
      {0x2b, "Tab"},
      {0x2c, "Space"},
      {0x2d, "-"},
      {0x2e, "="},
      {0x2f, "["},
      {0x30, "]"},
      {0x31, "\\"},
      {0x32, "NonUS#"},
      {0x33, ";"},
      {0x34, "'"},
      {0x35, "`"},
      {0x36, ","},
      {0x37, "."},
      {0x38, "/"},
      {0x39, "CapsLock"},
      {0x3a, "F1"},
      {0x3e, "F5"},
      {0x45, "F12"},
      {0x46, "PrintScreen"},
      {0x47, "ScrollLock"},
      {0x48, "Pause"},
      {0x49, "Insert"},
      {0x4a, "Home"},
      {0x4b, "PageUp"},
      {0x4c, "Delete"},
      {0x4d, "End"},
      {0x4e, "PageDown"},
      {0x4f, "Right"},
      {0x50, "Left"},
      {0x51, "Down"},
      {0x52, "Up"},
      {0x53, "NumLock"},
      {0x54, "KP/"},
      {0x55, "KP*"},
      {0x56, "KP-"},
      {0x57, "KP+"},
      {0x58, "KPEnter"},
      {0x59, "KP1"},
      {0x61, "KP9"},
      {0x62, "KP0"},
      {0x63, "KP."},
      {0x64, "NonUS\\"},
      {0x65, "Application"},
      // Outside the named range: hexadecimal.
      {0x00, "0x00"},
      {0x03, "0x03"},
      {0x66, "0x66"},
      {0xe1, "0xe1"},
      {0xff, "0xff"},
      {0x100, "0x100"},
      {-1, "0xffffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(HidUsageName(c.code), c.name) << "code " << c.code;
}

}  // namespace
}  // namespace morvane
