// What the keys of a configuration type on this computer's keyboard layout,
// for the table before the signal and morvane-sim --show: a note for each
// key that types otherwise than its name says, and a line, worth the pause
// before the signal, for each letter key that types another letter whose
// own key is there to be written instead.
#ifndef MORVANE_APP_LAYOUT_NOTES_H_
#define MORVANE_APP_LAYOUT_NOTES_H_

#include <string>
#include <vector>

#include "base/key_config.h"
#include "base/keyboard_layout.h"

namespace morvane {

// One line (no indent, no line end) per entry whose key types otherwise on
// layout than on the US layout: "contact 0 closes: z, types y here (layout
// de)". Empty when the layout is not known or nothing differs.
std::vector<std::string> LayoutNotes(const KeyConfig& config, const KeyboardLayout& layout);

// One line (no indent, no line end) per letter key of the configuration,
// once each in entry order, that types another letter on layout while some
// key types the letter itself: "'a' types q on this layout; to type a, write
// 'q'".
std::vector<std::string> LayoutDifferences(const KeyConfig& config, const KeyboardLayout& layout);

}  // namespace morvane

#endif  // MORVANE_APP_LAYOUT_NOTES_H_
