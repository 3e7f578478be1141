// ReadPlatformKeyboardLayout on Windows: the layout active in the console,
// asked key by key what it types.
#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace morvane {
namespace {

// Scan codes of set 1 equal the evdev codes up to here (KEY_F12); the keys
// past it that type something need extended or other codes.
constexpr int kLastPlainScanCode = 88;

// The console window's thread holds the layout the person types in; a
// program without a console window asks for its own thread's.
HKL ConsoleLayout() {
  const HWND window = GetConsoleWindow();
  const DWORD thread = window != nullptr ? GetWindowThreadProcessId(window, nullptr) : 0;
  return GetKeyboardLayout(thread);
}

// "de-DE": the language of the layout (its low word).
std::string LanguageName(HKL layout) {
  const auto language = static_cast<LANGID>(reinterpret_cast<uintptr_t>(layout) & 0xFFFFu);
  wchar_t wide[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), wide, LOCALE_NAME_MAX_LENGTH, 0) <= 0) return {};
  std::string name;
  for (const wchar_t* c = wide; *c != L'\0'; ++c) {
    if (*c > 0x7F) return {};
    name += static_cast<char>(*c);
  }
  return name;
}

// What the key at scanCode types on layout, with Shift or without.
std::string TypedAt(UINT scanCode, HKL layout, bool shift) {
  const UINT virtualKey = MapVirtualKeyExW(scanCode, MAPVK_VSC_TO_VK, layout);
  if (virtualKey == 0) return {};
  BYTE keys[256] = {};
  if (shift) keys[VK_SHIFT] = 0x80;
  wchar_t typed[8] = {};
  // Flag 4: leave the keyboard's dead-key state as it is (Windows 10 1607
  // and later).
  const int count = ToUnicodeEx(virtualKey, scanCode, keys, typed, 8, 4, layout);
  if (count < 0) {
    // A dead key: a second stroke takes its state back where flag 4 is not
    // honoured.
    ToUnicodeEx(virtualKey, scanCode, keys, typed, 8, 4, layout);
    return {};
  }
  if (count != 1 || (typed[0] >= 0xD800 && typed[0] <= 0xDFFF)) return {};
  return VisibleCharacter(typed[0]);
}

}  // namespace

KeyboardLayout ReadPlatformKeyboardLayout() {
  KeyboardLayout layout;
  const HKL active = ConsoleLayout();
  if (active == nullptr) return layout;
  const std::string name = LanguageName(active);
  if (name.empty()) return layout;
  for (const int32_t usage : TypingUsages()) {
    const int code = *EvdevCodeOfUsage(usage);
    if (code > kLastPlainScanCode) continue;
    const std::string typed = TypedAt(static_cast<UINT>(code), active, false);
    if (!typed.empty()) layout.typed[usage] = typed;
    const std::string shifted = TypedAt(static_cast<UINT>(code), active, true);
    if (!shifted.empty()) layout.shifted[usage] = shifted;
  }
  layout.name = name;
  layout.source = "Windows";
  return layout;
}

}  // namespace morvane
