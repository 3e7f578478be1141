// morvane: programs the key mapping of a USB key device, directly through
// the maker's library or, when it sees no device, through the keyboard
// indicators.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/console.h"
#include "platform/platform.h"
#if defined(_WIN32)
#include "app/command_line.h"
#include "platform/own_console-win32.h"
#endif

int main(int argc, char** argv) {
  morvane::StdioConsole console;
#if defined(_WIN32)
  // A double-click in Explorer gives morvane.exe a console window that closes
  // when it ends: it shows how to use it instead, and waits to be read.
  if (morvane::StartedInOwnConsole(morvane::CountConsoleProcesses)) {
    morvane::PrintHelp(console);
    morvane::PrintOut(console, "\n%s", morvane::kPressAnyKey);
    morvane::WaitForAnyKey();
    return 1;
  }
#endif
  morvane::DriverEnvironment environment;
  environment.makeLibrary = morvane::MakePlatformVarnel;
  environment.openKeyboardHost = morvane::OpenPlatformKeyboardHost;
  environment.catchStopRequests = morvane::CatchStopRequests;
  environment.progressOnTerminal = morvane::StandardErrorIsTerminal();
  environment.standardErrorIsTerminal = environment.progressOnTerminal;
  environment.console = &console;
  const std::vector<std::string> arguments(argv, argv + argc);
  morvane::DriverOutcome outcome = morvane::RunMorvaneGuarded(arguments, environment);
  if (outcome.endProcessNow) {
    // The early ends leave without destroying the library object.
    std::exit(outcome.status);
  }
  return outcome.status;
}
