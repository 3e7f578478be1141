#include "sim/key_names.h"

#include <cstdio>

namespace morvane {
namespace {

constexpr int32_t kFirstNamedUsage = 0x04;

// HID keyboard usages 0x04 to 0x65, in order.
constexpr const char* kUsageNames[] = {
    "a",     "b",      "c",      "d",        "e",        "f",     "g",           "h",           "i",         "j",
    "k",     "l",      "m",      "n",        "o",        "p",     "q",           "r",           "s",         "t",
    "u",     "v",      "w",      "x",        "y",        "z",     "1",           "2",           "3",         "4",
    "5",     "6",      "7",      "8",        "9",        "0",     "Enter",       "Escape",      "Backspace", "Tab",
    "Space", "-",      "=",      "[",        "]",        "\\",    "NonUS#",      ";",           "'",         "`",
    ",",     ".",      "/",      "CapsLock", "F1",       "F2",    "F3",          "F4",          "F5",        "F6",
    "F7",    "F8",     "F9",     "F10",      "F11",      "F12",   "PrintScreen", "ScrollLock",  "Pause",     "Insert",
    "Home",  "PageUp", "Delete", "End",      "PageDown", "Right", "Left",        "Down",        "Up",        "NumLock",
    "KP/",   "KP*",    "KP-",    "KP+",      "KPEnter",  "KP1",   "KP2",         "KP3",         "KP4",       "KP5",
    "KP6",   "KP7",    "KP8",    "KP9",      "KP0",      "KP.",   "NonUS\\",     "Application",
};
constexpr int32_t kNamedUsages = static_cast<int32_t>(sizeof kUsageNames / sizeof kUsageNames[0]);
static_assert(kFirstNamedUsage + kNamedUsages - 1 == 0x65);

}  // namespace

std::string HidUsageName(int32_t code) {
  const int32_t index = code - kFirstNamedUsage;
  if (code >= kFirstNamedUsage && index < kNamedUsages) return kUsageNames[index];
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(code));
  return text;
}

}  // namespace morvane
