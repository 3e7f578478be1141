#include "platform/linux/keyboard_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "testing/test_support.h"

namespace morvane {
namespace {

std::map<std::string, std::string> variables;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const char* Variable(const char* name) {
  const auto found = variables.find(name);
  return found == variables.end() ? nullptr : found->second.c_str();
}

// XKB_DEFAULT_LAYOUT first, then console-setup's file, then localed's;
// none: no layout, never libxkbcommon's own default.
TEST(SystemKeyboardLayoutTest, TakesTheVariablesThenTheSystemsFiles) {
  SystemLayoutFiles files;
  files.defaults = ::testing::TempDir() + "morvane-keyboard-defaults";
  files.xorg = ::testing::TempDir() + "morvane-00-keyboard.conf";
  const std::string xorgSection =
      "Section \"InputClass\"\n        Identifier \"system-keyboard\"\n        MatchIsKeyboard \"on\"\n"
      "        Option \"XkbLayout\" \"fr\"\n        Option \"XkbVariant\" \"azerty\"\nEndSection\n";
  const struct {
    std::map<std::string, std::string> variables;
    std::string defaults;  // empty: no file
    std::string xorg;      // empty: no file
    std::string name;
    std::string source;
  } cases[] = {
      {{{"XKB_DEFAULT_LAYOUT", "fr"}}, "XKBLAYOUT=\"de\"\n", "", "fr", "XKB_DEFAULT_LAYOUT"},
      {{},
       "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"de\"\nXKBVARIANT=\"nodeadkeys\"\n",
       xorgSection,
       "de(nodeadkeys)",
       files.defaults},
      {{{"XKB_DEFAULT_VARIANT", "bepo"}}, "XKBLAYOUT=\"de\"\n", "", "de", files.defaults},
      {{}, "", xorgSection, "fr(azerty)", files.xorg},
      {{}, "XKBMODEL=\"pc105\"\n", xorgSection, "fr(azerty)", files.xorg},
      {{}, "XKBMODEL=\"pc105\"\n", "", "", ""},
      {{}, "XKBLAYOUT=\"nonesuch\"\n", "", "", ""},
      {{}, "", "", "", ""},
  };
  for (const auto& c : cases) {
    variables = c.variables;
    std::remove(files.defaults.c_str());
    std::remove(files.xorg.c_str());
    if (!c.defaults.empty()) SetFile(files.defaults, c.defaults);
    if (!c.xorg.empty()) SetFile(files.xorg, c.xorg);
    const KeyboardLayout layout = ReadSystemKeyboardLayout(Variable, files);
    EXPECT_EQ(layout.name, c.name) << c.defaults << c.xorg;
    EXPECT_EQ(layout.source, c.source) << c.defaults << c.xorg;
    EXPECT_EQ(layout.typed.empty(), c.name.empty()) << c.defaults << c.xorg;
  }
  std::remove(files.defaults.c_str());
  std::remove(files.xorg.c_str());
}

}  // namespace
}  // namespace morvane
