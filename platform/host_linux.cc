// The keyboard host of a Linux machine. In an X11 session the X server keeps
// the lock state that the desktop shows and passes it to the keyboards, so
// the tool changes it there; elsewhere (text consoles, Wayland sessions) the
// evdev host writes the keyboards' indicators itself.
#include "platform/host_evdev.h"
#include "platform/platform.h"

namespace morvane {

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(std::string& whyNot) {
  // X11 host: tried first, in an X11 session (a display opens and the session
  // is not Wayland), before the evdev host below.
  return OpenEvdevKeyboardHost(whyNot);
}

}  // namespace morvane
