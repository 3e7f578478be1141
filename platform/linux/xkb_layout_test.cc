#include "platform/linux/xkb_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace morvane {
namespace {

XkbRuleNames Names(const std::string& layout, const std::string& variant = "") {
  XkbRuleNames names;
  names.layout = layout;
  names.variant = variant;
  return names;
}

// libxkbcommon's real keymaps (Debian's xkb-data) for the layouts the key
// names are most often wrong on.
TEST(XkbLayoutTest, CompilesWhatTheKeysTypeOnALayout) {
  const struct {
    XkbRuleNames names;
    std::string name;
    std::map<int32_t, std::string> typed;
  } cases[] = {
      {Names("de"), "de", {{0x1D, "y"}, {0x1C, "z"}, {0x04, "a"}, {0x2D, "ß"}}},
      {Names("fr"), "fr", {{0x04, "q"}, {0x14, "a"}, {0x10, ","}, {0x33, "m"}, {0x1F, "é"}}},
      {Names("us"), "us", {{0x04, "a"}, {0x1D, "z"}, {0x1F, "2"}, {0x35, "`"}}},
      // Only the first layout of a list counts, with its own variant.
      {Names("fr,us", "azerty,"), "fr(azerty)", {{0x04, "q"}}},
  };
  for (const auto& c : cases) {
    const KeyboardLayout layout = CompileXkbLayout(c.names, "the test");
    EXPECT_EQ(layout.name, c.name);
    EXPECT_EQ(layout.source, "the test");
    for (const auto& [usage, typed] : c.typed) EXPECT_EQ(layout.typed.at(usage), typed) << c.name << " " << usage;
    // Keys that type no character are not in the record.
    EXPECT_EQ(layout.typed.count(0x28), 0u);
  }
  // With Shift: the French digits, the German capitals.
  const KeyboardLayout french = CompileXkbLayout(Names("fr"), "the test");
  EXPECT_EQ(french.shifted.at(0x1E), "1");
  EXPECT_EQ(french.shifted.at(0x04), "Q");
  const KeyboardLayout german = CompileXkbLayout(Names("de"), "the test");
  EXPECT_EQ(german.shifted.at(0x1D), "Y");
  EXPECT_EQ(german.shifted.at(0x1E), "!");
}

TEST(XkbLayoutTest, AnUnknownLayoutIsNoLayout) {
  for (const XkbRuleNames& names : {Names("xx"), Names("de", "nonesuch"), XkbRuleNames{}}) {
    const KeyboardLayout layout = CompileXkbLayout(names, "the test");
    EXPECT_TRUE(layout.name.empty()) << names.layout;
    EXPECT_TRUE(layout.typed.empty()) << names.layout;
  }
}

TEST(XkbLayoutTest, ReadsTheVariablesLibxkbcommonHonours) {
  static std::map<std::string, std::string> values;
  const auto read = [](const char* name) -> const char* {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  };
  values = {{"XKB_DEFAULT_LAYOUT", "fr"},
            {"XKB_DEFAULT_VARIANT", "bepo"},
            {"XKB_DEFAULT_MODEL", "pc104"},
            {"XKB_DEFAULT_OPTIONS", "ctrl:nocaps"}};
  const std::optional<XkbRuleNames> names = XkbNamesOfEnvironment(read);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->layout, "fr");
  EXPECT_EQ(names->variant, "bepo");
  EXPECT_EQ(names->model, "pc104");
  EXPECT_EQ(names->options, "ctrl:nocaps");
  EXPECT_EQ(XkbLayoutName(*names), "fr(bepo)");
  // Without a layout the variables name none: libxkbcommon's own default
  // would be a guess.
  values = {{"XKB_DEFAULT_VARIANT", "bepo"}};
  EXPECT_FALSE(XkbNamesOfEnvironment(read).has_value());
  values = {{"XKB_DEFAULT_LAYOUT", ""}};
  EXPECT_FALSE(XkbNamesOfEnvironment(read).has_value());
}

}  // namespace
}  // namespace morvane
