#include "base/keyboard_layout.h"

#include <gtest/gtest.h>

#include <set>

#if MORVANE_TEST_WITH_LIBEVDEV
#include <libevdev/libevdev.h>
#endif

#include "base/hid_keys.h"
#include "testing/test_layouts.h"

namespace morvane {
namespace {

TEST(KeyboardLayoutTest, SaysWhatAKeyTypesOnlyWhereItDiffersFromUs) {
  const KeyboardLayout french = FrenchTestLayout();
  const KeyboardLayout unknown;
  const struct {
    const KeyboardLayout* layout = nullptr;
    int32_t usage = 0;
    std::optional<std::string> typed;
  } cases[] = {
      {&french, 0x04, "q"},           // a types q
      {&french, 0x1F, "é"},           // digit2
      {&french, 0x05, std::nullopt},  // b types b
      {&french, 0x06, std::nullopt},  // c: not in the record, not known
      {&unknown, 0x04, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TypedOtherwise(*c.layout, c.usage), c.typed) << c.usage;
  }
  const KeyboardLayout us = UsTestLayout();
  for (const int32_t usage : TypingUsages()) EXPECT_EQ(TypedOtherwise(us, usage), std::nullopt) << usage;
}

TEST(KeyboardLayoutTest, FindsTheKeysThatTypeAText) {
  const KeyboardLayout french = FrenchTestLayout();
  EXPECT_EQ(UsagesTyping(french, "a"), std::vector<int32_t>{0x14});
  EXPECT_EQ(UsagesTyping(french, "é"), std::vector<int32_t>{0x1F});
  EXPECT_TRUE(UsagesTyping(french, "x").empty());
  EXPECT_TRUE(UsagesTyping(french, "").empty());
  EXPECT_TRUE(UsagesTyping(KeyboardLayout{}, "a").empty());
}

// A character found on its key, with Shift when only the shifted level
// types it.
TEST(KeyboardLayoutTest, FindsTheKeyOfACharacterWithOrWithoutShift) {
  const KeyboardLayout french = FrenchTestLayout();
  const struct {
    const char* text = "";
    std::optional<int32_t> usage;
    bool shifted = false;
  } cases[] = {
      {"q", 0x04, false}, {"A", 0x14, true},          {"1", 0x1E, true},         {"&", 0x1E, false},
      {"é", 0x1F, false}, {"x", std::nullopt, false}, {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::optional<LayoutKey> key = KeyTyping(french, c.text);
    ASSERT_EQ(key.has_value(), c.usage.has_value()) << c.text;
    if (!key) continue;
    EXPECT_EQ(key->usage, *c.usage) << c.text;
    EXPECT_EQ(key->shifted, c.shifted) << c.text;
  }
  EXPECT_FALSE(KeyTyping(KeyboardLayout{}, "a").has_value());
}

// The table holds the keyboard page's keys that type, each code once except
// the two backslash usages, which the kernel gives one code.
TEST(KeyboardLayoutTest, EveryTypingUsageIsANamedKeyWithItsOwnCode) {
  std::set<int> codes;
  for (const int32_t usage : TypingUsages()) {
    EXPECT_TRUE(KeyNameOfCode(usage).has_value()) << usage;
    const std::optional<int> code = EvdevCodeOfUsage(usage);
    ASSERT_TRUE(code.has_value());
    if (usage != 0x32) {
      EXPECT_TRUE(codes.insert(*code).second) << usage;
    }
  }
  EXPECT_EQ(EvdevCodeOfUsage(0x04), 30);  // KEY_A
  EXPECT_EQ(EvdevCodeOfUsage(0x32), EvdevCodeOfUsage(0x31));
  EXPECT_EQ(EvdevCodeOfUsage(0x28), std::nullopt);  // enter types no character
}

#if MORVANE_TEST_WITH_LIBEVDEV
// The codes are the kernel's: libevdev finds the same code under each key's
// Linux name.
TEST(KeyboardLayoutTest, TheEvdevCodesAreThoseOfTheKeysLinuxNames) {
  int checked = 0;
  for (const HidKey& key : HidKeys()) {
    const std::optional<int> code = EvdevCodeOfUsage(key.code);
    if (!code || key.linuxName == nullptr) continue;
    EXPECT_EQ(libevdev_event_code_from_name(EV_KEY, key.linuxName), *code) << key.linuxName;
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(TypingUsages().size()) - 1);  // all but Non-US #, which has no name
}
#endif

TEST(KeyboardLayoutTest, KeepsOnlyVisibleCharacters) {
  const struct {
    uint32_t codePoint;
    std::string text;
  } cases[] = {
      {'a', "a"},
      {0xE9, "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0, ""},
      {'\r', ""},
      {' ', ""},
      {0x7F, ""},
      {0x85, ""},
      {0xA0, ""},
      {0xD800, ""},
      {0x110000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleCharacter(c.codePoint), c.text) << c.codePoint;
}

TEST(KeyboardLayoutTest, TheLineNamesTheLayoutAndWhereItWasFound) {
  EXPECT_EQ(LayoutLine(FrenchTestLayout()), "keyboard layout: fr (from the test); key names are US positions");
  KeyboardLayout nameless = FrenchTestLayout();
  nameless.source.clear();
  EXPECT_EQ(LayoutTitle(nameless), "fr");
}

// Any client of the display can set the X server's rule names: the name
// reaches the terminal printable and of a name's length.
TEST(KeyboardLayoutTest, TheShownNameIsPrintableAndShort) {
  KeyboardLayout layout = FrenchTestLayout();
  layout.name = "fr\x1b]0;owned\x07\x1b[2J";
  EXPECT_EQ(LayoutLine(layout),
            "keyboard layout: fr\\x1b]0;owned\\x07\\x1b[2J (from the test); key names are US positions");
  layout.name = "fr(b\xc3\xa9po)";
  EXPECT_EQ(ShownLayoutName(layout), "fr(b\xc3\xa9po)");
  layout.name = std::string(4000, 'x');
  EXPECT_EQ(ShownLayoutName(layout), std::string(64, 'x'));
}

}  // namespace
}  // namespace morvane
