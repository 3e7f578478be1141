// The Windows keyboard host: lock states from GetKeyState, key strokes through
// SendInput, waits on the performance counter that end early on a stop
// request, and a low-level keyboard hook that notices strokes that are not
// the signal's own and whether the signal's own went through (what counts as
// held back is said in lock_key_hook-win32.h). Without the hook nothing could
// tell a held-back signal from a sent one, so there is no host without it.
// Free of <windows.h>.
#ifndef MORVANE_PLATFORM_WINDOWS_HOST_WINDOWS_H_
#define MORVANE_PLATFORM_WINDOWS_HOST_WINDOWS_H_

#include <memory>
#include <string>

#include "ledlink/keyboard_host.h"
#include "ledlink/stop_request.h"

namespace morvane {

// Opens the host; its waits end early once stop is raised. Returns null and
// sets whyNot (one line, no line end) when the keyboard hook cannot be
// installed.
std::unique_ptr<KeyboardHost> OpenWindowsKeyboardHost(const StopRequest& stop, std::string& whyNot);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_WINDOWS_HOST_WINDOWS_H_
