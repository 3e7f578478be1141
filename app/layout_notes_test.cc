#include "app/layout_notes.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "testing/test_layouts.h"

namespace morvane {
namespace {

KeyConfig ConfigOf(const std::vector<std::string>& arguments) {
  KeyConfig config;
  CapturingConsole quiet;
  EXPECT_TRUE(ParseCommandLine(arguments, config, quiet));
  return config;
}

TEST(LayoutNotesTest, NoteEveryKeyThatTypesOtherwise) {
  const struct {
    std::vector<std::string> arguments;
    KeyboardLayout layout;
    std::vector<std::string> notes;
  } cases[] = {
      {{"z", "n", "0", "n"}, GermanTestLayout(), {"contact 0 closes: z, types y here (layout de)"}},
      {{"a", "n", "0", "n"}, FrenchTestLayout(), {"contact 0 closes: a, types q here (layout fr)"}},
      // Release keys open the contact; modifiers change nothing of the note.
      {{"b", "n", "m", "s", "digit2", "n", "0", "n"},
       FrenchTestLayout(),
       {"contact 0 opens: m, types , here (layout fr)", "contact 1 closes: digit2, types é here (layout fr)"}},
      {{"z", "n", "0", "n"}, UsTestLayout(), {}},
      {{"z", "n", "0", "n"}, KeyboardLayout{}, {}},
      {{"enter", "n", "0", "n"}, FrenchTestLayout(), {}},
      {{"a", "n", "0", "n"},
       [] {
         KeyboardLayout hostile = FrenchTestLayout();
         hostile.name = "fr\x1b[2J";
         return hostile;
       }(),
       {"contact 0 closes: a, types q here (layout fr\\x1b[2J)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LayoutNotes(ConfigOf(c.arguments), c.layout), c.notes) << c.arguments[0];
  }
}

// A letter that types another letter, when the letter wanted has a key of
// its own: once per key, in entry order.
TEST(LayoutNotesTest, SayWhichKeyToWriteForALetter) {
  const struct {
    std::vector<std::string> arguments;
    KeyboardLayout layout;
    std::vector<std::string> lines;
  } cases[] = {
      {{"a", "n", "0", "n"}, FrenchTestLayout(), {"'a' types q on this layout; to type a, write 'q'"}},
      {{"z", "n", "a", "n", "z", "s"},
       FrenchTestLayout(),
       {"'z' types w on this layout; to type z, write 'w'", "'a' types q on this layout; to type a, write 'q'"}},
      {{"z", "n", "0", "n"}, GermanTestLayout(), {"'z' types y on this layout; to type z, write 'y'"}},
      // m types ',', not a letter; digit2 is no letter key.
      {{"m", "n", "digit2", "n"}, FrenchTestLayout(), {}},
      {{"a", "n", "0", "n"}, UsTestLayout(), {}},
      {{"a", "n", "0", "n"}, KeyboardLayout{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LayoutDifferences(ConfigOf(c.arguments), c.layout), c.lines) << c.arguments[0];
  }
  // No key types the letter: nothing to write instead.
  KeyboardLayout cyrillicLike;
  cyrillicLike.name = "ru";
  cyrillicLike.typed = {{0x04, "f"}};
  EXPECT_TRUE(LayoutDifferences(ConfigOf({"a", "n", "0", "n"}), cyrillicLike).empty());
}

}  // namespace
}  // namespace morvane
