// The keyboard layout of a Linux computer without an X server to ask: what
// a Wayland desktop or the text console take unless told otherwise.
#ifndef MORVANE_PLATFORM_LINUX_KEYBOARD_LAYOUT_H_
#define MORVANE_PLATFORM_LINUX_KEYBOARD_LAYOUT_H_

#include <string>

#include "base/keyboard_layout.h"

namespace morvane {

// Where the system keeps its layout: Debian's console-setup, and
// systemd-localed for the desktops (localectl's X11 layout).
struct SystemLayoutFiles {
  std::string defaults = "/etc/default/keyboard";
  std::string xorg = "/etc/X11/xorg.conf.d/00-keyboard.conf";
};

// The layout XKB_DEFAULT_LAYOUT (with XKB_DEFAULT_VARIANT, _MODEL and
// _OPTIONS) names, as getValue (getenv's shape) reads them; else the one
// files.defaults names, else the one files.xorg names; compiled with
// libxkbcommon. A layout without a name when none names one, or in a build
// without libxkbcommon.
KeyboardLayout ReadSystemKeyboardLayout(const char* (*getValue)(const char* name), const SystemLayoutFiles& files);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_KEYBOARD_LAYOUT_H_
