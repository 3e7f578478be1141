// ReadPlatformKeyboardLayout on Linux: the X server's keymap where there is
// one (under a Wayland desktop XWayland's, which follows the desktop's),
// else the layout libxkbcommon would compile for a Wayland desktop or the
// text console.
#include <cstdlib>

#include "platform/platform.h"
#if MORVANE_HAVE_XKBCOMMON
#include "platform/linux/keyboard_defaults.h"
#include "platform/linux/sysfs_files.h"
#include "platform/linux/xkb_layout.h"
#endif
#if MORVANE_HAVE_XKBCOMMON && MORVANE_HAVE_X11
#include "platform/x11/keyboard_layout.h"
#endif

namespace morvane {
namespace {

#if MORVANE_HAVE_XKBCOMMON
const char* Environment(const char* name) { return std::getenv(name); }  // NOLINT(concurrency-mt-unsafe)
#endif

}  // namespace

KeyboardLayout ReadPlatformKeyboardLayout() {
#if MORVANE_HAVE_XKBCOMMON && MORVANE_HAVE_X11
  const char* display = std::getenv("DISPLAY");  // NOLINT(concurrency-mt-unsafe)
  if (display != nullptr && display[0] != '\0') {
    KeyboardLayout server = ReadX11KeyboardLayout();
    if (!server.name.empty()) return server;
  }
#endif
#if MORVANE_HAVE_XKBCOMMON
  if (const std::optional<XkbRuleNames> names = XkbNamesOfEnvironment(Environment)) {
    return CompileXkbLayout(*names, "XKB_DEFAULT_LAYOUT");
  }
  if (const std::optional<std::string> text = ReadSysfsFile(kKeyboardDefaultsPath)) {
    return CompileXkbLayout(ParseKeyboardDefaults(*text), kKeyboardDefaultsPath);
  }
#endif
  return {};
}

}  // namespace morvane
