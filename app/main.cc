// morvane: programs the key mapping of a USB key device, directly through
// the maker's library or, when it sees no device, through the keyboard
// indicators.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/console.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  morvane::StdioConsole console;
  morvane::DriverEnvironment environment;
  environment.makeLibrary = morvane::MakePlatformVarnel;
  environment.openKeyboardHost = morvane::OpenPlatformKeyboardHost;
  environment.catchStopRequests = morvane::CatchStopRequests;
  environment.progressOnTerminal = morvane::StandardErrorIsTerminal();
  environment.console = &console;
  const std::vector<std::string> arguments(argv, argv + argc);
  morvane::DriverOutcome outcome = morvane::RunMorvaneGuarded(arguments, environment);
  if (outcome.endProcessNow) {
    // The early ends leave without destroying the library object.
    std::exit(outcome.status);
  }
  return outcome.status;
}
