#include "platform/x11/keyboard_layout.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <xkbcommon/xkbcommon.h>

#include <vector>

#include "platform/x11/x11_connection.h"

namespace morvane {
namespace {

// The property is five short names: far less than this.
constexpr long kRulesNamesLongs = 1024;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string RulesNamesProperty(Display* display) {
  const Atom atom = XInternAtom(display, "_XKB_RULES_NAMES", True);
  if (atom == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, kRulesNamesLongs, False,
                                        XA_STRING, &type, &format, &count, &after, &data);
  std::string text;
  if (status == Success && type == XA_STRING && format == 8 && data != nullptr) {
    // Xlib hands the property's bytes over as unsigned char.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

std::string GroupName(Display* display, XkbDescPtr keyboard, int group) {
  if (XkbGetNames(display, XkbGroupNamesMask, keyboard) != Success || keyboard->names == nullptr) return {};
  const Atom atom = keyboard->names->groups[group];
  if (atom == None) return {};
  char* name = XGetAtomName(display, atom);
  std::string text = name != nullptr ? name : "";
  if (name != nullptr) XFree(name);
  return text;
}

// The character the key types in group with the modifiers (none or Shift),
// as the server's key types decide the level.
std::string TypedAt(Display* display, XkbDescPtr keyboard, int keycode, int group, unsigned int modifiers) {
  if (keycode < keyboard->min_key_code || keycode > keyboard->max_key_code) return {};
  unsigned int consumed = 0;
  KeySym symbol = NoSymbol;
  if (!XkbLookupKeySym(display, static_cast<KeyCode>(keycode), XkbBuildCoreState(modifiers, group), &consumed,
                       &symbol)) {
    return {};
  }
  return VisibleCharacter(xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(symbol)));
}

KeyboardLayout ReadLayoutOf(Display* display) {
  KeyboardLayout layout;
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return layout;
  XkbDescPtr keyboard = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (keyboard == nullptr) return layout;
  const int group = state.group;
  layout.name = LayoutOfRulesNames(RulesNamesProperty(display), group);
  if (layout.name.empty()) layout.name = GroupName(display, keyboard, group);
  layout.source = "the X server";
  for (const int32_t usage : TypingUsages()) {
    const int keycode = *EvdevCodeOfUsage(usage) + 8;
    const std::string typed = TypedAt(display, keyboard, keycode, group, 0);
    if (!typed.empty()) layout.typed[usage] = typed;
    const std::string shifted = TypedAt(display, keyboard, keycode, group, ShiftMask);
    if (!shifted.empty()) layout.shifted[usage] = shifted;
  }
  XkbFreeKeyboard(keyboard, 0, True);
  if (layout.name.empty()) layout = {};
  return layout;
}

}  // namespace

std::string LayoutOfRulesNames(const std::string& property, int group) {
  const std::vector<std::string> fields = Split(property, '\0');
  if (fields.size() < 3 || group < 0) return {};
  const std::vector<std::string> layouts = Split(fields[2], ',');
  const auto index = static_cast<size_t>(group);
  if (index >= layouts.size() || layouts[index].empty()) return {};
  const std::vector<std::string> variants = Split(fields.size() > 3 ? fields[3] : "", ',');
  const std::string variant = index < variants.size() ? variants[index] : "";
  return variant.empty() ? layouts[index] : layouts[index] + "(" + variant + ")";
}

KeyboardLayout ReadX11KeyboardLayout(const char* displayName) {
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  int reason = 0;
  // Xlib's prototype lacks the const; it only reads the name.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
  Display* display = XkbOpenDisplay(const_cast<char*>(displayName), nullptr, nullptr, &major, &minor, &reason);
  if (display == nullptr) return {};
  X11Connection connection;
  connection.display = display;
  RegisterX11Connection(&connection);
  KeyboardLayout layout = ReadLayoutOf(display);
  if (connection.failed) layout = {};
  UnregisterX11Connection(&connection);
  XCloseDisplay(display);
  return layout;
}

}  // namespace morvane
