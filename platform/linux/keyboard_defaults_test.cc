#include "platform/linux/keyboard_defaults.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(KeyboardDefaultsTest, ReadsTheAssignmentsOfTheFile) {
  const XkbRuleNames names = ParseKeyboardDefaults(
      "# KEYBOARD CONFIGURATION FILE\n"
      "\n"
      "XKBMODEL=\"pc105\"\n"
      "XKBLAYOUT='de,us'\n"
      "  XKBVARIANT=nodeadkeys # the German variant\n"
      "XKBOPTIONS=\"\"\n"
      "#XKBOPTIONS=\"ctrl:nocaps\"\n"
      "BACKSPACE=\"guess\"\n"
      "XKBLAYOUTS=\"fr\"\n"
      "no assignment here\r\n");
  EXPECT_EQ(names.model, "pc105");
  EXPECT_EQ(names.layout, "de,us");
  EXPECT_EQ(names.variant, "nodeadkeys");
  EXPECT_EQ(names.options, "");
  EXPECT_EQ(names.rules, "");
  EXPECT_EQ(XkbLayoutName(names), "de(nodeadkeys)");
}

TEST(KeyboardDefaultsTest, TakesTheLayoutAsTheShellWould) {
  const struct {
    const char* text;
    const char* layout;
  } cases[] = {
      {"", ""},
      {"XKBMODEL=pc105\n", ""},
      {"XKBLAYOUT=\n", ""},
      {"XKBLAYOUT=\"unclosed\nXKBMODEL=pc105\n", "unclosed"},
      {"XKBLAYOUT=fr\nXKBLAYOUT=de\n", "de"},
      {"export XKBLAYOUT=fr\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseKeyboardDefaults(c.text).layout, c.layout) << c.text;
}

TEST(KeyboardDefaultsTest, ReadsLocaledsXorgSection) {
  const XkbRuleNames names = ParseXorgKeyboardSection(
      "# Written by systemd-localed(8)\n"
      "Section \"InputClass\"\n"
      "        Identifier \"system-keyboard\"\n"
      "        MatchIsKeyboard \"on\"\n"
      "        Option \"XkbLayout\" \"de,us\"\n"
      "        option \"xkbmodel\" \"pc105\"\n"
      "        Option \"XkbVariant\" \"nodeadkeys\"\n"
      "        Option \"XkbOptions\"\n"
      "EndSection\n");
  EXPECT_EQ(names.layout, "de,us");
  EXPECT_EQ(names.model, "pc105");
  EXPECT_EQ(names.variant, "nodeadkeys");
  EXPECT_EQ(names.options, "");
  EXPECT_EQ(ParseXorgKeyboardSection("Identifier \"XkbLayout\" \"fr\"\n").layout, "");
}

}  // namespace
}  // namespace morvane
