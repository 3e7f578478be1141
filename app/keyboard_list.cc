#include "app/keyboard_list.h"

namespace morvane {
namespace {

const char* RightText(const ListedKeyboard& keyboard) {
  if (!keyboard.hasLockLights) return "cannot signal it: it lacks one of the three lock lights";
  switch (keyboard.right) {
    case SignalRight::kEvdev:
      return "can signal it through its event device (root)";
    case SignalRight::kLedClass:
      return "can signal it through the keyboard LED files (the group morvane)";
    case SignalRight::kNone:
      break;
  }
  return "cannot signal it: run morvane as root (sudo morvane ...), or join the group morvane and log in again";
}

}  // namespace

std::string FormatKeyboardList(const KeyboardSurvey& survey) {
  std::string text;
  for (const ListedKeyboard& keyboard : survey.keyboards) {
    text += "'" + keyboard.name + "' (" + keyboard.input + ")\n";
    if (!keyboard.eventDevice.empty()) text += "  event device: " + keyboard.eventDevice + "\n";
    for (const std::string& path : keyboard.stablePaths) text += "  stable path:  " + path + "\n";
    text += std::string("  lock lights:  ") +
            (keyboard.hasLockLights ? "Caps Lock, Num Lock and Scroll Lock" : "not all three") + "\n";
    text += std::string("  this run:     ") + RightText(keyboard) + "\n";
  }
  if (survey.keyboards.empty() && !survey.choosingUnavailable) text += "no keyboard with lock lights found\n";
  if (!survey.allAtOnce.empty()) text += survey.allAtOnce + "\n";
  if (!survey.keyboards.empty()) {
    text += "to signal only some of them: morvane --keyboard WORD CODE FLAGS ..., WORD a part of a name or path\n";
  }
  return text;
}

}  // namespace morvane
