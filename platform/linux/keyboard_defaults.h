// The system's keyboard layout as Debian's console-setup keeps it, in
// /etc/default/keyboard (XKBMODEL, XKBLAYOUT, XKBVARIANT, XKBOPTIONS), and
// as systemd-localed keeps it for X11 and Wayland desktops (what localectl
// set-x11-keymap writes, /etc/X11/xorg.conf.d/00-keyboard.conf), which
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

// The rule names of an xorg.conf section's text: lines Option "XkbLayout"
// "de" (XkbModel, XkbVariant, XkbOptions likewise, any case); the rest is
// skipped.
XkbRuleNames ParseXorgKeyboardSection(const std::string& text);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_KEYBOARD_DEFAULTS_H_
