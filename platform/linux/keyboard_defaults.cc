#include "platform/linux/keyboard_defaults.h"

#include <cstddef>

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

}  // namespace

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
