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

// XKB_DEFAULT_LAYOUT first, then the system's file; neither: no layout, never
// libxkbcommon's own default.
TEST(SystemKeyboardLayoutTest, TakesTheVariablesThenTheSystemsFile) {
  const std::string file = ::testing::TempDir() + "morvane-keyboard-defaults";
  const std::string missing = ::testing::TempDir() + "morvane-no-keyboard-defaults";
  std::remove(missing.c_str());
  const struct {
    std::map<std::string, std::string> variables;
    std::string fileText;  // empty: no file
    std::string name;
    std::string source;
  } cases[] = {
      {{{"XKB_DEFAULT_LAYOUT", "fr"}}, "XKBLAYOUT=\"de\"\n", "fr", "XKB_DEFAULT_LAYOUT"},
      {{}, "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"de\"\nXKBVARIANT=\"nodeadkeys\"\n", "de(nodeadkeys)", file},
      {{{"XKB_DEFAULT_VARIANT", "bepo"}}, "XKBLAYOUT=\"de\"\n", "de", file},
      {{}, "XKBMODEL=\"pc105\"\n", "", ""},
      {{}, "XKBLAYOUT=\"nonesuch\"\n", "", ""},
      {{}, "", "", ""},
  };
  for (const auto& c : cases) {
    variables = c.variables;
    if (!c.fileText.empty()) SetFile(file, c.fileText);
    const KeyboardLayout layout = ReadSystemKeyboardLayout(Variable, c.fileText.empty() ? missing : file);
    EXPECT_EQ(layout.name, c.name) << c.fileText;
    EXPECT_EQ(layout.source, c.source) << c.fileText;
    EXPECT_EQ(layout.typed.empty(), c.name.empty()) << c.fileText;
  }
  std::remove(file.c_str());
}

}  // namespace
}  // namespace morvane
