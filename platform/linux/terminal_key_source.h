// The key source of last resort: the terminal the check runs in, in raw
// mode, reading characters and escape sequences (keycheck/terminal_keys.h).
// It sees no key release, no modifier alone and no keyboard, so the check
// marks what it cannot show "not seen here".
#ifndef MORVANE_PLATFORM_LINUX_TERMINAL_KEY_SOURCE_H_
#define MORVANE_PLATFORM_LINUX_TERMINAL_KEY_SOURCE_H_

#include <memory>
#include <string>

#include "keycheck/key_source.h"
#include "ledlink/host_request.h"

namespace morvane {

// Reads the terminal on fd (standard input) in raw mode until the source is
// destroyed, which puts the terminal's mode back; Ctrl+C and the like keep
// their signals. Null with whyNot when fd is no terminal.
std::unique_ptr<KeySource> OpenTerminalKeySource(const KeyboardHostRequest& request, int fd, std::string& whyNot);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_TERMINAL_KEY_SOURCE_H_
