// The text of `morvane keyboards`: every keyboard the run could signal one
// by one, and the hosts that address every keyboard at once.
#ifndef MORVANE_APP_KEYBOARD_LIST_H_
#define MORVANE_APP_KEYBOARD_LIST_H_

#include <string>

#include "ledlink/keyboard_listing.h"

namespace morvane {

// A few lines per keyboard: its name as `--keyboard` takes it, its event
// device and stable paths, its lock lights and whether this run could signal
// it; then survey.allAtOnce, and how to choose one. Ends with a line end.
std::string FormatKeyboardList(const KeyboardSurvey& survey);

}  // namespace morvane

#endif  // MORVANE_APP_KEYBOARD_LIST_H_
