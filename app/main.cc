// morvane: programs the key mapping of a USB key device, directly through
// the maker's library or, when it sees no device, through the keyboard
// indicators.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/console.h"
#include "base/console_io.h"
#include "platform/platform.h"
#if defined(_WIN32)
#include "app/command_line.h"
#include "platform/windows/own_console.h"
#endif

namespace {

// A console window of morvane.exe's own (a double-click in Explorer, a
// shortcut) closes the moment the program ends: before that, it waits until
// the person has read it.
void WaitBeforeTheWindowCloses([[maybe_unused]] bool ownConsole, [[maybe_unused]] morvane::Console& console) {
#if defined(_WIN32)
  if (!ownConsole) return;
  morvane::PrintOut(console, "\n%s", morvane::kPressAnyKey);
  morvane::WaitForAnyKey();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  morvane::OpenMissingStandardDescriptors();
  morvane::StdioConsole console;
  bool ownConsole = false;
#if defined(_WIN32)
  // Without arguments (a double-click in Explorer) it shows how to use it;
  // with them (a shortcut with arguments) it runs them.
  ownConsole = morvane::StartedInOwnConsole(morvane::CountConsoleProcesses);
  if (ownConsole && argc <= 1) {
    morvane::PrintHelp(console, true);
    WaitBeforeTheWindowCloses(ownConsole, console);
    return 1;
  }
#endif
  morvane::DriverEnvironment environment;
  environment.makeLibrary = morvane::MakePlatformVarnel;
  environment.openKeyboardHost = morvane::OpenPlatformKeyboardHost;
  environment.surveyKeyboards = morvane::SurveyPlatformKeyboards;
  environment.openKeySource = morvane::OpenPlatformKeySource;
  environment.catchStopRequests = morvane::CatchStopRequests;
  environment.readKeyboardLayout = morvane::ReadPlatformKeyboardLayout;
  environment.progressOnTerminal = morvane::StandardErrorIsTerminal();
  environment.standardErrorIsTerminal = environment.progressOnTerminal;
  if (environment.standardErrorIsTerminal) environment.terminalColumns = morvane::TerminalColumns();
  environment.console = &console;
#if defined(_WIN32)
  environment.helpForWindows = true;
#endif
  const std::vector<std::string> arguments(argv, argv + argc);
  morvane::DriverOutcome outcome = morvane::RunMorvaneGuarded(arguments, environment);
  WaitBeforeTheWindowCloses(ownConsole, console);
  if (outcome.endProcessNow) {
    // The early ends leave without destroying the library object.
    std::exit(outcome.status);
  }
  return outcome.status;
}
