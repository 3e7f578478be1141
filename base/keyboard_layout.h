// What this computer's keyboard layout makes of the keys. A key device sends
// key positions (HID usages), and the key names are the US layout's names of
// those positions: on another layout the same position types something
// else ("z" types y on a German layout). The platform fills the record
// (platform.h's ReadPlatformKeyboardLayout); tests and morvane-sim fill it
// themselves.
#ifndef MORVANE_BASE_KEYBOARD_LAYOUT_H_
#define MORVANE_BASE_KEYBOARD_LAYOUT_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct KeyboardLayout {
  // The layout's name as the system keeps it ("de", "fr(azerty)"); empty
  // when no layout could be found, and then nothing is said about layouts.
  std::string name;
  // Where it was found, for the line that names it ("the X server").
  std::string source;
  // What each HID usage types with no modifier and the locks off, as UTF-8:
  // only keys that type one visible character are in it.
  std::map<int32_t, std::string> typed;
  // The same with Shift held: what a terminal reads from a key the device
  // sends with Shift.
  std::map<int32_t, std::string> shifted;
};

// The evdev key code of a HID usage of the keyboard page (the kernel's HID
// keyboard table: KEY_A, 30, for usage 0x04), for the keys that can type a
// character; nothing for the others. An XKB keycode is this code + 8, and
// the codes up to 88 are also the keys' PC scan codes (set 1).
std::optional<int> EvdevCodeOfUsage(int32_t usage);

// The usage of the key at a PC scan code (set 1, not an extended one) among
// those EvdevCodeOfUsage knows: a position, whatever the layout makes of
// it. Nothing for other codes.
std::optional<int32_t> TypingUsageOfScanCode(int scanCode);

// The usages EvdevCodeOfUsage knows, in code order.
std::vector<int32_t> TypingUsages();

// What usage types on the US layout, which the key names follow ("a", "1",
// "-"); empty for keys that type no visible character there.
std::string UsTyped(int32_t usage);

// What usage types on layout where that differs from the US layout; nothing
// where it is the same or not known.
std::optional<std::string> TypedOtherwise(const KeyboardLayout& layout, int32_t usage);

// The usages that type text on layout, in code order.
std::vector<int32_t> UsagesTyping(const KeyboardLayout& layout, std::string_view text);

// The key that types text (one character, as UTF-8) on layout, with
// shifted set when it takes Shift: the first key, in code order, that types
// it without, else the first that types it with Shift. Nothing when the
// layout is not known or no key types it.
struct LayoutKey {
  int32_t usage = 0;
  bool shifted = false;
};
std::optional<LayoutKey> KeyTyping(const KeyboardLayout& layout, std::string_view text);

// The layout's name as a message shows it: any client of an X display can
// set the server's rule names, so the name is made printable (PrintableText)
// and cut to a name's length.
std::string ShownLayoutName(const KeyboardLayout& layout);

// "de (from the X server)": the layout's name and where it was found.
std::string LayoutTitle(const KeyboardLayout& layout);

// The line that names the layout: "keyboard layout: de (from the X server);
// key names are US positions".
std::string LayoutLine(const KeyboardLayout& layout);

// A keysym's or character's UTF-8 text as the layout record keeps it: the
// code point when it is one visible character (not a control, not a
// blank), else empty.
std::string VisibleCharacter(uint32_t codePoint);

}  // namespace morvane

#endif  // MORVANE_BASE_KEYBOARD_LAYOUT_H_
