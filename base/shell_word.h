// A word as a POSIX shell takes it back, for the commands the tool suggests.
#ifndef MORVANE_BASE_SHELL_WORD_H_
#define MORVANE_BASE_SHELL_WORD_H_

#include <string>
#include <string_view>

namespace morvane {

// word in single quotes, each quote in it as '\'' (it's: 'it'\''s').
std::string SingleQuoted(std::string_view word);

}  // namespace morvane

#endif  // MORVANE_BASE_SHELL_WORD_H_
