// Picks the keyboard host of a Linux machine.
#include <cstdlib>
#include <cstring>

#include "platform/host_x11.h"
#include "platform/platform.h"

namespace morvane {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool IsWaylandSession() {
  const char* sessionType = std::getenv("XDG_SESSION_TYPE");
  return IsSet("WAYLAND_DISPLAY") || (sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0);
}

}  // namespace

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(std::string& whyNot) {
  // Under Wayland the compositor drives the keyboard indicators; its X
  // server (XWayland) keeps lock states of its own that reach no keyboard.
  if (IsWaylandSession()) {
    whyNot = "a Wayland session, whose X server does not drive the keyboard indicators";
    return nullptr;
  }
  if (!IsSet("DISPLAY")) {
    whyNot = "no X display (DISPLAY is not set)";
    return nullptr;
  }
  return OpenX11KeyboardHost(nullptr, whyNot);
}

}  // namespace morvane
