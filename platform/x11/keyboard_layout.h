// The X server's keyboard layout, read through Xlib's XKB.
#ifndef MORVANE_PLATFORM_X11_KEYBOARD_LAYOUT_H_
#define MORVANE_PLATFORM_X11_KEYBOARD_LAYOUT_H_

#include <X11/Xlib.h>

#include <string>

#include "base/keyboard_layout.h"

namespace morvane {

// The layout of the server's core keyboard in its current group: named from
// the _XKB_RULES_NAMES property (setxkbmap's "de", "fr(azerty)"), else the
// group's own name ("German"); what each key types at its first level.
// REQUIRES: display is open with XKB.
KeyboardLayout ReadX11KeyboardLayoutOf(Display* display);

// The same for the server DISPLAY names; a layout without a name when it
// cannot be reached or has no XKB.
KeyboardLayout ReadX11KeyboardLayout();

// The rules names property's text (rules, model, layout, variant and
// options, each ended by a NUL): the layout of group with its variant, as
// "de" or "de(nodeadkeys)"; empty when it names none.
std::string LayoutOfRulesNames(const std::string& property, int group);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_X11_KEYBOARD_LAYOUT_H_
