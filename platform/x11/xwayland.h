// Telling XWayland from an X server that drives the keyboards. XWayland keeps
// lock states of its own for its X clients; the Wayland compositor drives the
// keyboards, and no Wayland client can set the seat's locks, so the X11 host
// declines it.
#ifndef MORVANE_PLATFORM_X11_XWAYLAND_H_
#define MORVANE_PLATFORM_X11_XWAYLAND_H_

#include <X11/Xlib.h>

namespace morvane {

// Whether the display is XWayland: it has the XWAYLAND extension (23.1 and
// later), or a RandR output whose name starts with XWAYLAND (every version).
bool IsXWayland(Display* display);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_X11_XWAYLAND_H_
