#include "app/lone_options.h"

#include "base/echoed_text.h"
#include "base/hid_keys.h"

namespace morvane {
namespace {

constexpr struct {
  const char* text;
  LoneOption option;
} kLoneOptions[] = {
    {"--help", LoneOption::kShowHelp},           {"-h", LoneOption::kShowHelp},
    {"--version", LoneOption::kShowVersion},     {"--keys", LoneOption::kListKeys},
    {"--keyboards", LoneOption::kListKeyboards},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

LoneOption LoneOptionOf(std::string_view text) {
  for (const auto& known : kLoneOptions) {
    if (text == known.text) return known.option;
  }
  return LoneOption::kNone;
}

LoneOption LoneOptionOfWord(std::string_view word) {
  std::string lower;
  for (const char c : word) lower += Lower(c);
  for (const auto& known : kLoneOptions) {
    const std::string_view option = known.text;
    if (option.starts_with("--") && option.substr(2) == lower) return known.option;
  }
  return LoneOption::kNone;
}

int AnswerLoneCommand(const LoneCommand& command, const LoneAnswers& answers, Console& console) {
  switch (command.option) {
    case LoneOption::kShowHelp:
      answers.help(console);
      return 0;
    case LoneOption::kShowVersion:
      PrintOut(console, "%s %s\n", answers.program, kVersion);
      return 0;
    case LoneOption::kListKeys: {
      std::string list = FormatKeyList(command.keysContaining);
      if (answers.keyboardLayout && (answers.onTerminal || list.empty())) {
        const KeyboardLayout layout = answers.keyboardLayout();
        if (!layout.name.empty()) list = FormatKeyList(command.keysContaining, &layout);
      }
      if (list.empty()) {
        PrintErr(console, "%sno key name holds %s (%s --keys lists every name)\n", answers.errorPrefix,
                 Echoed(command.keysContaining).c_str(), answers.program);
        return 1;
      }
      PrintOut(console, "%s", list.c_str());
      return 0;
    }
    case LoneOption::kListKeyboards:
      return answers.keyboards ? answers.keyboards(console) : 1;
    case LoneOption::kNone:
      break;
  }
  return 1;
}

}  // namespace morvane
