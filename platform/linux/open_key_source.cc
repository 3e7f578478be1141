// Picks the key source of morvane check on Linux, best first: as root the
// keyboards' event devices (every press, release and repeat, modifiers as
// keys, the keyboard named, its keys held back once known); in an X11
// session XInput2's raw key events (no right needed, no focus, the
// keyboard named); else the terminal itself, which sees only what it
// types.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/terminal_key_source.h"
#include "platform/platform.h"
#if MORVANE_HAVE_XINPUT
#include "platform/x11/xinput_key_source.h"
#endif
#if MORVANE_HAVE_EVDEV
#include "platform/linux/evdev_key_source.h"
#endif

namespace morvane {
namespace {

void AddReason(std::string& reasons, const char* source, const std::string& reason) {
  if (!reasons.empty()) reasons += '\n';
  reasons += std::string(source) + ": " + reason;
}

[[maybe_unused]] bool InWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display != nullptr && *display != '\0') || (type != nullptr && std::strcmp(type, "wayland") == 0);
}

}  // namespace

std::unique_ptr<KeySource> OpenPlatformKeySource(const KeyboardHostRequest& request, std::string& whyNot) {
  std::string reasons;
  std::string reason;
#if MORVANE_HAVE_EVDEV
  if (geteuid() == 0) {
    if (std::unique_ptr<KeySource> source = OpenEvdevKeySource(request, reason)) return source;
    AddReason(reasons, "the keyboards' event devices", reason);
  }
#endif
#if MORVANE_HAVE_XINPUT
  // XWayland sees only the keys typed into its own windows.
  if (!InWaylandSession()) {
    reason.clear();
    if (std::unique_ptr<KeySource> source = OpenXInputKeySource(request, reason)) return source;
    AddReason(reasons, "the X server", reason);
  }
#endif
  reason.clear();
  if (std::unique_ptr<KeySource> source = OpenTerminalKeySource(request, STDIN_FILENO, reason)) return source;
  AddReason(reasons, "this terminal", reason);
  whyNot = reasons;
  return nullptr;
}

}  // namespace morvane
