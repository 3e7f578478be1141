// What the platform the tool was built for provides: the device maker's
// library and a keyboard host. Exactly one implementation of each function
// is linked into the morvane executable; the build picks it.
#ifndef MORVANE_PLATFORM_PLATFORM_H_
#define MORVANE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <memory>
#include <string>

#include "base/keyboard_layout.h"
#include "device/varnel.h"
#include "keycheck/key_source.h"
#include "ledlink/host_request.h"
#include "ledlink/keyboard_host.h"
#include "ledlink/keyboard_listing.h"
#include "ledlink/stop_request.h"

namespace morvane {

// The library object of this platform.
std::unique_ptr<CVarnel> MakePlatformVarnel();

// Opens the keyboard host of the machine the tool runs on; its waits end
// early once request.stop (may be null) is raised; with request.keyboards,
// it signals only the keyboards they choose (KeyboardMatches), which only
// the LED class and evdev hosts can. Returns null and sets whyNot when there is
// none: a line for each host tried (lines separated by line ends, none at
// the end), saying why not and what to do.
std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot);

// Opens the best source of keys for morvane check where the tool runs: on
// Linux as root the keyboards' event devices, in an X11 session XInput2,
// on Windows the console's input, else the terminal. Its waits end early
// once request.stop is raised. Returns null and sets whyNot (a line for
// each source tried) when there is none.
std::unique_ptr<KeySource> OpenPlatformKeySource(const KeyboardHostRequest& request, std::string& whyNot);

// The keyboards this machine's hosts could signal one by one (morvane
// keyboards, --keyboard), and what addresses every keyboard at once.
KeyboardSurvey SurveyPlatformKeyboards();

// Until the result is destroyed, the requests to stop that a person or the
// system sends a console program raise stop with the status the run ends
// with, instead of ending the process: on POSIX SIGINT (130), SIGTERM (143),
// SIGHUP (129) and SIGQUIT (131), each unless the process was started with
// it ignored (nohup, a background job of a shell without job control): then
// it stays ignored. Meanwhile, on the calling thread, SIGTSTP (Ctrl+Z) is
// held off until the catcher is gone, and SIGPIPE too, so that a write to a
// pipe whose reader has gone fails instead of ending the process (the
// SIGPIPEs of such writes are dropped). On Windows every console control
// event (130). StopCatching gives the stop signals and Ctrl+Z their earlier
// handling back (SIGPIPE stays held back); destroying the result puts back
// all that was there.
std::unique_ptr<StopRequestCatcher> CatchStopRequests(StopRequest& stop);

// The keyboard layout of the person at this computer: on X11 the server's
// keymap; without X the XKB_DEFAULT_* variables or the system's layout
// (/etc/default/keyboard), compiled with libxkbcommon; on Windows the
// console's active layout. A layout without a name when none is found: the
// tool then says nothing about layouts.
KeyboardLayout ReadPlatformKeyboardLayout();

// Whether standard error goes to a terminal (a console window on Windows).
bool StandardErrorIsTerminal();

// How many columns the terminal of standard error shows; 0 when unknown.
size_t TerminalColumns();

}  // namespace morvane

#endif  // MORVANE_PLATFORM_PLATFORM_H_
