// What the Windows console-event catcher (stop_catcher-win32.cc) shares with
// the Windows keyboard host and with the tests. Internal to the Windows
// platform layer; free of <windows.h> so that it can be included anywhere.
#ifndef MORVANE_PLATFORM_WINDOWS_STOP_CATCHER_H_
#define MORVANE_PLATFORM_WINDOWS_STOP_CATCHER_H_

namespace morvane {

// A manual-reset event (a HANDLE), set when a console event raises the stop
// request of the catcher alive at the time, reset when a catcher is created
// or destroyed. It lives as long as the process; the keyboard host waits on
// it so that its waits end as soon as the request comes. Null when Windows
// could not create it.
void* StopRaisedEvent();

// How long the handler of a close, logoff or shutdown event holds off the end
// of the process while the signal cleans up.
inline constexpr unsigned long kCloseWaitMs = 5000;

// The catcher's console control handler: what Windows calls, on a thread of
// its own, for every console event (Ctrl+C, Ctrl+Break, the console window
// closing, logoff, shutdown). While a catcher is alive it raises the stop
// request with status 130 and returns true; otherwise it returns false and
// Windows' default handling ends the process. Windows ends the process as
// soon as the handler of a close, logoff or shutdown event returns, so for
// those it returns only once the catcher is destroyed (the clean-up done and
// its message printed), or after kCloseWaitMs. Exposed for the tests: Wine
// cannot generate Ctrl+Break or a close event.
bool HandleConsoleEvent(unsigned long event);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_WINDOWS_STOP_CATCHER_H_
