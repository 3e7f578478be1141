#include "platform/linux/keyboard_defaults.h"

#include <cstddef>
#include <vector>

namespace morvane {
namespace {

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// value as the shell reads it: without its quotes and what follows them.
std::string Unquoted(const std::string& value) {
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
    const size_t close = value.find(value[0], 1);
    return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return value.substr(0, value.find_first_of(" \t#"));
}

// The lines of text, without their ends and outer blanks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(Trimmed(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The quoted words of a line: Option "XkbLayout" "de" gives XkbLayout, de.
std::vector<std::string> QuotedWords(const std::string& line) {
  std::vector<std::string> words;
  size_t open = line.find('"');
  while (open != std::string::npos) {
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    words.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('"', close + 1);
  }
  return words;
}

}  // namespace

XkbRuleNames ParseXorgKeyboardSection(const std::string& text) {
  XkbRuleNames names;
  const struct {
    const char* option;
    std::string XkbRuleNames::*field;
  } kOptions[] = {{"xkbmodel", &XkbRuleNames::model},
                  {"xkblayout", &XkbRuleNames::layout},
                  {"xkbvariant", &XkbRuleNames::variant},
                  {"xkboptions", &XkbRuleNames::options}};
  for (const std::string& line : Lines(text)) {
    if (Lowered(line.substr(0, 6)) != "option") continue;
    const std::vector<std::string> words = QuotedWords(line);
    if (words.size() < 2) continue;
    for (const auto& option : kOptions) {
      if (Lowered(words[0]) == option.option) names.*option.field = words[1];
    }
  }
  return names;
}

XkbRuleNames ParseKeyboardDefaults(const std::string& text) {
  XkbRuleNames names;
  const struct {
    const char* name;
    std::string XkbRuleNames::*field;
  } kFields[] = {{"XKBMODEL", &XkbRuleNames::model},
                 {"XKBLAYOUT", &XkbRuleNames::layout},
                 {"XKBVARIANT", &XkbRuleNames::variant},
                 {"XKBOPTIONS", &XkbRuleNames::options}};
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    for (const auto& field : kFields) {
      if (name == field.name) names.*field.field = Unquoted(line.substr(equals + 1));
    }
  }
  return names;
}

}  // namespace morvane
