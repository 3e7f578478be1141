// ReadPlatformKeyboardLayout on Linux: the X server's keymap where there is
// one (under a Wayland desktop XWayland's, which follows the desktop's),
// else the layout libxkbcommon would compile for a Wayland desktop or the
// text console.
#include "platform/linux/keyboard_layout.h"

#include <cstdlib>

#include "platform/platform.h"
#if MORVANE_HAVE_XKBCOMMON
#include "platform/linux/keyboard_defaults.h"
#include "platform/linux/small_files.h"
#include "platform/linux/xkb_layout.h"
#endif
#if MORVANE_HAVE_XKBCOMMON && MORVANE_HAVE_X11
#include "platform/x11/keyboard_layout.h"
#endif

namespace morvane {
namespace {

const char* Environment(const char* name) { return std::getenv(name); }  // NOLINT(concurrency-mt-unsafe)

}  // namespace

KeyboardLayout ReadSystemKeyboardLayout([[maybe_unused]] const char* (*getValue)(const char* name),
                                        [[maybe_unused]] const SystemLayoutFiles& files) {
#if MORVANE_HAVE_XKBCOMMON
  if (const std::optional<XkbRuleNames> names = XkbNamesOfEnvironment(getValue)) {
    return CompileXkbLayout(*names, "XKB_DEFAULT_LAYOUT");
  }
  if (const std::optional<std::string> text = ReadSmallFile(files.defaults)) {
    const XkbRuleNames names = ParseKeyboardDefaults(*text);
    if (!names.layout.empty()) return CompileXkbLayout(names, files.defaults);
  }
  if (const std::optional<std::string> text = ReadSmallFile(files.xorg)) {
    return CompileXkbLayout(ParseXorgKeyboardSection(*text), files.xorg);
  }
#endif
  return {};
}

KeyboardLayout ReadPlatformKeyboardLayout() {
#if MORVANE_HAVE_XKBCOMMON && MORVANE_HAVE_X11
  const char* display = Environment("DISPLAY");
  if (display != nullptr && display[0] != '\0') {
    KeyboardLayout server = ReadX11KeyboardLayout();
    if (!server.name.empty()) return server;
  }
#endif
  return ReadSystemKeyboardLayout(Environment, SystemLayoutFiles{});
}

}  // namespace morvane
