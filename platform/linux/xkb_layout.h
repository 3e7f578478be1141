// A keyboard layout compiled from its XKB rule names with libxkbcommon, the
// way Wayland desktops and the text console's setup read the system's
// layout.
#ifndef MORVANE_PLATFORM_LINUX_XKB_LAYOUT_H_
#define MORVANE_PLATFORM_LINUX_XKB_LAYOUT_H_

#include <optional>
#include <string>

#include "base/keyboard_layout.h"

namespace morvane {

// XKB's rule names; an empty one takes libxkbcommon's default (rules evdev,
// model pc105), never the XKB_DEFAULT_* variables.
struct XkbRuleNames {
  std::string rules;
  std::string model;
  std::string layout;  // "de" or "us,de": the first is the one in use
  std::string variant;
  std::string options;
};

// The names XKB_DEFAULT_LAYOUT, XKB_DEFAULT_VARIANT, XKB_DEFAULT_MODEL and
// XKB_DEFAULT_OPTIONS give, as getValue (getenv's shape) reads them; nothing
// when XKB_DEFAULT_LAYOUT is unset or empty.
std::optional<XkbRuleNames> XkbNamesOfEnvironment(const char* (*getValue)(const char* name));

// "de", or "de(nodeadkeys)" with a variant: the first layout of names.
std::string XkbLayoutName(const XkbRuleNames& names);

// What each key types on the first layout of names, named as XkbLayoutName
// does and found at source. A layout without a name when names has no
// layout or libxkbcommon compiles no keymap from them (an unknown layout).
KeyboardLayout CompileXkbLayout(const XkbRuleNames& names, const std::string& source);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_XKB_LAYOUT_H_
