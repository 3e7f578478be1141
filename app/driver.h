// The program's whole control flow: parse the command line, ask the library
// how many devices are attached, and take the direct road or the
// keyboard-LED road.
#ifndef MORVANE_APP_DRIVER_H_
#define MORVANE_APP_DRIVER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/lone_options.h"
#include "base/console.h"
#include "base/keyboard_layout.h"
#include "device/varnel.h"
#include "keycheck/key_check.h"
#include "keycheck/key_source.h"
#include "ledlink/host_request.h"
#include "ledlink/keyboard_host.h"
#include "ledlink/keyboard_listing.h"
#include "ledlink/stop_request.h"

namespace morvane {

// What a run needs from outside. Production passes the platform's library and
// host; tests, the fuzzer and morvane-sim pass simulated ones.
struct DriverEnvironment {
  // Makes the run's library object; called first, before the arguments are
  // looked at.
  std::function<std::unique_ptr<CVarnel>()> makeLibrary;
  // Opens the keyboard host, only on the keyboard-LED road; the host's waits
  // end early once request.stop is raised (a simulated host may raise it
  // itself), and it signals only the keyboards request.keyboards chooses.
  // Returns null and sets whyNot to the reason when there is none.
  std::function<std::unique_ptr<KeyboardHost>(const KeyboardHostRequest& request, std::string& whyNot)>
      openKeyboardHost;
  // Opens the source of the keys for morvane check: the best where it runs.
  // Its waits end early once request.stop is raised. Returns null and sets
  // whyNot (a line for each source tried, separated by line ends) when
  // there is none. Empty: there is none.
  std::function<std::unique_ptr<KeySource>(const KeyboardHostRequest& request, std::string& whyNot)> openKeySource;
  // How long morvane check waits for a key before it ends (tests shorten
  // it).
  uint32_t checkIdleMs = kKeyCheckIdleMs;
  // The keyboards the hosts could signal one by one, for morvane keyboards
  // and --keyboard. Empty: none, and --keyboard is not available.
  std::function<KeyboardSurvey()> surveyKeyboards;
  // Called once the host is open, just before the LED signal: from then on
  // until the host is closed after the signal (StopCatching), Ctrl+C and the
  // like raise stop with the status the run is to end with, instead of
  // ending the process. Outside the signal they keep their usual effect.
  // morvane check catches them the same way while its key source is open.
  // Empty: nothing is caught.
  std::function<std::unique_ptr<StopRequestCatcher>(StopRequest& stop)> catchStopRequests;
  // Reads the computer's keyboard layout; asked only on a terminal (the
  // table before the signal, morvane --keys) and for a morvane --keys WORD
  // that no name holds. Empty, or a layout without a name: not known, and
  // nothing is said about layouts.
  std::function<KeyboardLayout()> readKeyboardLayout;
  // Standard error is a terminal: the LED road tells the user there what it
  // does, through which keyboard host, how far it has come, and once the
  // signal is out what to do next. Otherwise its output is only what the
  // tool always prints.
  bool progressOnTerminal = false;
  // Standard error is a terminal: morvane without arguments says there
  // where its help is. Otherwise that run prints nothing.
  bool standardErrorIsTerminal = false;
  // The terminal's width, which its messages and live line are kept to; 0
  // when unknown (80 columns then).
  size_t terminalColumns = 0;
  // The help for Windows (PrintHelp in app/command_line.h): morvane.exe
  // sets it, morvane-sim keeps morvane's help the same on every platform.
  bool helpForWindows = false;
  // Where the output goes. During the LED signal it is written from a
  // thread of its own (WriteBehindConsole), so that it never holds up the
  // signal; the run returns once all of it is written, or 2 s after the
  // signal, dropping what the console has not taken by then.
  Console* console = nullptr;
};

// How a run ended.
struct DriverOutcome {
  // 0 or 1; after an interrupted LED signal the status the interrupt asked
  // for (130 for Ctrl+C).
  int status = 0;
  // Set by the three early ends (no argument, an illegal number, no entry):
  // the process must end at once with status, without destroying the
  // library object. The object is handed back here still alive; main ends
  // the process with std::exit around it, tests look at it.
  bool endProcessNow = false;
  std::unique_ptr<CVarnel> undestroyedLibrary;
};

// Runs the tool once. arguments[0] is the program name as the process got it
// (it may be missing when the process was started with an empty argument
// vector). On every end but the early ones, the library object has been
// destroyed when this returns.
DriverOutcome RunMorvane(const std::vector<std::string>& arguments, const DriverEnvironment& environment);

// RunMorvane for a process's entry point: an exception that leaves a road
// (out of memory, or one thrown by a platform layer) ends the run with
// status 1 and "morvane: <what>\n" on standard error instead of
// terminating the program.
DriverOutcome RunMorvaneGuarded(const std::vector<std::string>& arguments, const DriverEnvironment& environment);

}  // namespace morvane

#endif  // MORVANE_APP_DRIVER_H_
