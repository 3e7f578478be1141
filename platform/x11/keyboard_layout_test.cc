#include "platform/x11/keyboard_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/xvfb_server.h"

namespace morvane {
namespace {

// The server's keymap after setxkbmap, as a desktop sets it.
TEST(X11KeyboardLayoutTest, ReadsTheServersLayout) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  const struct {
    const char* set;
    const char* name;
    std::map<int32_t, std::string> typed;
  } cases[] = {
      {"de", "de", {{0x1D, "y"}, {0x1C, "z"}, {0x2D, "ß"}, {0x04, "a"}}},
      {"fr", "fr", {{0x04, "q"}, {0x14, "a"}, {0x10, ","}, {0x1F, "é"}}},
      {"us", "us", {{0x04, "a"}, {0x1D, "z"}, {0x1F, "2"}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(server.SetLayout(c.set, error)) << error;
    const KeyboardLayout layout = ReadX11KeyboardLayout(server.display().c_str());
    EXPECT_EQ(layout.name, c.name);
    EXPECT_EQ(layout.source, "the X server");
    for (const auto& [usage, typed] : c.typed) {
      ASSERT_EQ(layout.typed.count(usage), 1u) << c.name << " " << usage;
      EXPECT_EQ(layout.typed.at(usage), typed) << c.name << " " << usage;
    }
    EXPECT_EQ(layout.typed.count(0x28), 0u);  // enter types no character
    // With Shift, the digit row of each.
    ASSERT_EQ(layout.shifted.count(0x1E), 1u) << c.name;
    EXPECT_EQ(layout.shifted.at(0x1E), std::string(c.name) == "fr" ? "1" : "!") << c.name;
  }
}

TEST(X11KeyboardLayoutTest, NamesTheLayoutOfTheGroupInUse) {
  using namespace std::string_literals;
  const std::string property = "evdev\0pc105\0us,de\0,nodeadkeys\0grp:alt_shift_toggle\0"s;
  const struct {
    std::string property;
    int group;
    std::string name;
  } cases[] = {
      {property, 0, "us"},        {property, 1, "de(nodeadkeys)"},
      {property, 2, ""},          {"evdev\0pc105\0fr\0\0\0"s, 0, "fr"},
      {"evdev\0pc105\0"s, 0, ""}, {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LayoutOfRulesNames(c.property, c.group), c.name) << c.group;
}

TEST(X11KeyboardLayoutTest, NoServerNoLayout) {
  const KeyboardLayout layout = ReadX11KeyboardLayout(":65000");
  EXPECT_TRUE(layout.name.empty());
  EXPECT_TRUE(layout.typed.empty());
}

}  // namespace
}  // namespace morvane
