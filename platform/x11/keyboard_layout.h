// The X server's keyboard layout, read through Xlib's XKB.
#ifndef MORVANE_PLATFORM_X11_KEYBOARD_LAYOUT_H_
#define MORVANE_PLATFORM_X11_KEYBOARD_LAYOUT_H_

#include <string>

#include "base/keyboard_layout.h"

namespace morvane {

// The layout of the core keyboard of the server displayName names (DISPLAY's
// when null) in its current group: named from the _XKB_RULES_NAMES property
// (setxkbmap's "de", "fr(azerty)"), else the group's own name ("German");
// what each key types at its first level. A layout without a name when the
// server cannot be reached or has no XKB.
KeyboardLayout ReadX11KeyboardLayout(const char* displayName = nullptr);

// The rules names property's text (rules, model, layout, variant and
// options, each ended by a NUL): the layout of group with its variant, as
// "de" or "de(nodeadkeys)"; empty when it names none.
std::string LayoutOfRulesNames(const std::string& property, int group);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_X11_KEYBOARD_LAYOUT_H_
