// The options that stand alone on a command line, and what they print: one
// table and one dispatch for morvane and morvane-sim.
#ifndef MORVANE_APP_LONE_OPTIONS_H_
#define MORVANE_APP_LONE_OPTIONS_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/keyboard_layout.h"

namespace morvane {

// The version --version names, morvane's and morvane-sim's.
inline constexpr const char* kVersion = "3.0.3";

enum class LoneOption { kNone, kShowHelp, kShowVersion, kListKeys, kListKeyboards };

// A command line that asks for one of the tool's texts instead of a run.
struct LoneCommand {
  LoneOption option = LoneOption::kNone;
  // --keys WORD: only the names that hold WORD; empty for every name.
  std::string keysContaining;
};

// The option text names exactly: --help or -h, --version, --keys,
// --keyboards. kNone for any other text.
LoneOption LoneOptionOf(std::string_view text);

// The long option a word names without its dashes, in any case (help, Keys,
// VERSION, keyboards). kNone for any other word.
LoneOption LoneOptionOfWord(std::string_view word);

// How one program answers its lone options.
struct LoneAnswers {
  // "morvane", "morvane-sim": the version line begins with it, and the
  // advice after a key list that holds nothing names it.
  const char* program = "morvane";
  // Put before a message on standard error: "" or "morvane-sim: ".
  const char* errorPrefix = "";
  // Writes the help to standard output.
  std::function<void(Console&)> help;
  // Writes the keyboard list; returns the status. Empty: the program has
  // no keyboards to list and the option never reaches it.
  std::function<int(Console&)> keyboards;
  // Reads the computer's keyboard layout for the key list, which then says
  // what each key types there and finds keys by it: asked when standard
  // error is a terminal, and for a word that no name holds. Empty: none.
  std::function<KeyboardLayout()> keyboardLayout;
  bool onTerminal = false;
};

// REQUIRES: command.option is not kNone.
// Prints what command asks for. Returns the run's status: 0, or 1 for a key
// list that holds nothing (which says so on standard error).
int AnswerLoneCommand(const LoneCommand& command, const LoneAnswers& answers, Console& console);

}  // namespace morvane

#endif  // MORVANE_APP_LONE_OPTIONS_H_
