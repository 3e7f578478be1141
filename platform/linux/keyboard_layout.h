// The keyboard layout of a Linux computer without an X server to ask: what
// a Wayland desktop or the text console take unless told otherwise.
#ifndef MORVANE_PLATFORM_LINUX_KEYBOARD_LAYOUT_H_
#define MORVANE_PLATFORM_LINUX_KEYBOARD_LAYOUT_H_

#include <string>

#include "base/keyboard_layout.h"

namespace morvane {

// Where Debian's console-setup keeps the system's layout.
inline constexpr const char* kSystemKeyboardDefaults = "/etc/default/keyboard";

// The layout XKB_DEFAULT_LAYOUT (with XKB_DEFAULT_VARIANT, _MODEL and
// _OPTIONS) names, as getValue (getenv's shape) reads them; else the one the
// file at defaultsPath (/etc/default/keyboard) names; compiled with
// libxkbcommon. A layout without a name when neither names one, or in a
// build without libxkbcommon.
KeyboardLayout ReadSystemKeyboardLayout(const char* (*getValue)(const char* name), const std::string& defaultsPath);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_KEYBOARD_LAYOUT_H_
