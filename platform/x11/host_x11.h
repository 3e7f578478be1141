// The keyboard host of an X11 desktop. The X server shows its Caps Lock, Num
// Lock and Scroll Lock indicator states on every attached keyboard, so
// setting those states reaches the key device.
//
// A key-down record of a lock key flips that lock, a key-up record changes
// nothing. No key event is generated: applications see no key press, and the
// lock changes at the key-down record, not at a key release.
#ifndef MORVANE_PLATFORM_X11_HOST_X11_H_
#define MORVANE_PLATFORM_X11_HOST_X11_H_

#include <memory>
#include <string>

#include "ledlink/host_request.h"
#include "ledlink/keyboard_host.h"

namespace morvane {

// The host's Route(), and the name the reasons of the hosts that could not
// be had give it (without "through ").
inline constexpr const char* kX11Route = "through the X server";

// Opens the X display named displayName (null or empty: the DISPLAY
// variable's). Returns null and sets whyNot (one line, no line end) when the
// display cannot be opened or cannot set the three lock indicators.
//
// The host's SendInput applies every record of a call in record order, sends
// them to the server in one flush, and returns the number applied: records
// up to the first one that is not a lock-key keyboard record. After the
// server connection fails or the server reports an error, it applies nothing
// and returns 0. GetKeyState reports bit 0 only (this host never holds a key
// down). Sleep waits until the waits asked for since the last key-down batch
// the server applied have passed (platform/linux/pacing.h), so oversleeping
// does not add up over a signal and no symbol stands shorter than asked; it
// ends at once when request.stop (may be null) is raised meanwhile. Hold
// waits the same way whatever the stop request says.
//
// XWayland is no keyboard host: its lock states are its own, and the Wayland
// compositor, which drives the keyboards, takes no lock state from it (nor
// from any Wayland client). Opening its display fails with whyNot "X display
// NAME is XWayland, whose lock states reach no keyboard".
//
// CheckDisturbance reads the server's indicators and watches its indicator
// events. It reports kStrayChange once Caps Lock, Num Lock or Scroll Lock
// changed otherwise than by the host's own requests (a lock key pressed on
// any keyboard, another client), also when the change was undone before the
// check; only locks that GetKeyState read or SendInput set count, from then
// on. It reports kNotApplied once, after a key-down batch, the server's
// state lacks a change the batch asked for and no event showed it. The first
// disturbance noticed stays; GetKeyState keeps reporting the server's real
// state.
//
// StrayScrollChanges counts, from the indicator events, the Scroll Lock
// changes since the host was opened that its own requests did not make (a
// round trip first, so that a change a moment ago counts). A change the X
// server does not make, such as a program writing a keyboard's LED around
// the server, it cannot see.
std::unique_ptr<KeyboardHost> OpenX11KeyboardHost(const KeyboardHostRequest& request, std::string& whyNot,
                                                  const char* displayName = nullptr);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_X11_HOST_X11_H_
