#include "app/lone_options.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

TEST(LoneOptionsTest, TheTableAndItsWords) {
  const struct {
    const char* text;
    LoneOption option;
    LoneOption asWord;
  } cases[] = {
      {"--help", LoneOption::kShowHelp, LoneOption::kNone},
      {"-h", LoneOption::kShowHelp, LoneOption::kNone},
      {"--version", LoneOption::kShowVersion, LoneOption::kNone},
      {"--keys", LoneOption::kListKeys, LoneOption::kNone},
      {"--keyboards", LoneOption::kListKeyboards, LoneOption::kNone},
      {"help", LoneOption::kNone, LoneOption::kShowHelp},
      {"VERSION", LoneOption::kNone, LoneOption::kShowVersion},
      {"Keys", LoneOption::kNone, LoneOption::kListKeys},
      {"keyboards", LoneOption::kNone, LoneOption::kListKeyboards},
      {"h", LoneOption::kNone, LoneOption::kNone},  // -h has no word
      {"--Help", LoneOption::kNone, LoneOption::kNone},
      {"--keyboard", LoneOption::kNone, LoneOption::kNone},
      {"", LoneOption::kNone, LoneOption::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoneOptionOf(c.text), c.option) << c.text;
    EXPECT_EQ(LoneOptionOfWord(c.text), c.asWord) << c.text;
  }
}

// Each program's name in the version line and in the advice after a key
// list that holds nothing; the help and the keyboards from the program.
TEST(LoneOptionsTest, AnswersInTheProgramsOwnWords) {
  int helps = 0;
  LoneAnswers sim;
  sim.program = "morvane-sim";
  sim.errorPrefix = "morvane-sim: ";
  sim.help = [&helps](Console& out) {
    ++helps;
    PrintOut(out, "the help\n");
  };
  const struct {
    LoneCommand command;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{LoneOption::kShowHelp, ""}, 0, "the help\n", ""},
      {{LoneOption::kShowVersion, ""}, 0, std::string("morvane-sim ") + kVersion + "\n", ""},
      {{LoneOption::kListKeys, "zzz"},
       1,
       "",
       "morvane-sim: no key name holds 'zzz' (morvane-sim --keys lists every name)\n"},
      {{LoneOption::kListKeyboards, ""}, 1, "", ""},  // no keyboards to list
  };
  for (const auto& c : cases) {
    CapturingConsole console;
    EXPECT_EQ(AnswerLoneCommand(c.command, sim, console), c.status);
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(console.err, c.err);
  }
  EXPECT_EQ(helps, 1);

  LoneAnswers tool;
  tool.keyboards = [](Console& out) {
    PrintOut(out, "keyboards\n");
    return 0;
  };
  CapturingConsole console;
  EXPECT_EQ(AnswerLoneCommand({LoneOption::kListKeyboards, ""}, tool, console), 0);
  EXPECT_EQ(AnswerLoneCommand({LoneOption::kListKeys, "pageup"}, tool, console), 0);
  EXPECT_EQ(AnswerLoneCommand({LoneOption::kListKeys, "\x1b"}, tool, console), 1);
  EXPECT_EQ(console.out.rfind("keyboards\n", 0), 0u);
  EXPECT_NE(console.out.find("  pageup "), std::string::npos);
  EXPECT_EQ(console.err, "no key name holds '\\x1b' (morvane --keys lists every name)\n");
}

}  // namespace
}  // namespace morvane
