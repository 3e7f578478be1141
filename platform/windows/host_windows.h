// The Windows keyboard host: lock states from GetKeyState, key strokes through
// SendInput, waits on the performance counter that end early on a stop
// request, and a low-level keyboard hook that notices strokes that are not
// the signal's own and whether the signal's own went through (what counts as
// held back is said in lock_key_hook.h). Without the hook nothing could
// tell a held-back signal from a sent one, so there is no host without it.
// Free of <windows.h>.
#ifndef MORVANE_PLATFORM_WINDOWS_HOST_WINDOWS_H_
#define MORVANE_PLATFORM_WINDOWS_HOST_WINDOWS_H_

#include <memory>
#include <string>

#include "ledlink/host_request.h"
#include "ledlink/keyboard_host.h"

namespace morvane {

// The host's Route(), and the name the reasons of the hosts that could not
// be had give it (without "through ").
inline constexpr const char* kWindowsRoute = "through Windows input";

// Opens the host; its waits end early once request.stop is raised. Returns null and
// sets whyNot (one line, no line end) when the keyboard hook cannot be
// installed.
std::unique_ptr<KeyboardHost> OpenWindowsKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_WINDOWS_HOST_WINDOWS_H_
