// The system's keyboard layout as Debian's console-setup keeps it, in
// /etc/default/keyboard (XKBMODEL, XKBLAYOUT, XKBVARIANT, XKBOPTIONS), which
// the text console and desktops without their own setting use.
#ifndef MORVANE_PLATFORM_LINUX_KEYBOARD_DEFAULTS_H_
#define MORVANE_PLATFORM_LINUX_KEYBOARD_DEFAULTS_H_

#include <string>

#include "platform/linux/xkb_layout.h"

namespace morvane {

// The rule names of the file's text: shell assignments NAME=value, NAME="value"
// or NAME='value', one a line; comments, other names and other lines are
// skipped. A name the text does not set stays empty.
XkbRuleNames ParseKeyboardDefaults(const std::string& text);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_KEYBOARD_DEFAULTS_H_
