// The command line of morvane-sim:
//
//   morvane-sim [OPTION]... [--] [ARG]...
//
// Options come first, each as --name VALUE (--show alone takes no value), and
// end at -- or at the first argument that does not begin with --. --help
// (or -h), --version and --keys stand alone on the command line; --keys may
// take one WORD. Everything
// after them goes to the tool unchanged. Numbers are decimal or 0x-prefixed
// hexadecimal, with a leading - where a negative value makes sense.
#ifndef MORVANE_SIM_SIM_OPTIONS_H_
#define MORVANE_SIM_SIM_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "app/lone_options.h"
#include "sim/simulated_host.h"
#include "sim/simulated_varnel.h"

namespace morvane {

struct SimOptions {
  // Devices, count override and faults; nothing has happened to it yet.
  SimulatedDeviceSet devices;
  bool locks[3] = {false, false, false};  // Caps, Num, Scroll before the run
  int refuseInputFrom = 0;                // 0: SendInput never refuses
  int interruptAtCall = 0;                // 0: no interrupt
  std::vector<StrayChange> strays;
  std::string traceFile;  // empty: no trace file
  std::string plotFile;   // empty: no picture of the signal
  bool show = false;
  // --press: the contacts pressed in turn after the run, for the tool's
  // command check; empty: none.
  std::vector<int> presses;
  bool pressing = false;
  // --press ...,stop: Ctrl+C after the presses; ...,close: the keys'
  // source closes after them (a terminal that hung up).
  bool stopAfterPresses = false;
  bool closeAfterPresses = false;
  // --program PAIRS: the pairs the key device is programmed with before the
  // check (split at commas and blanks); not given: the check's own pairs.
  std::optional<std::vector<std::string>> program;
  // --layout: the keyboard layout the run takes as this computer's, by its
  // XKB name ("de", "fr(azerty)"); empty: none known.
  std::string layout;
  // --help, --version or --keys (WORD), which stand alone: nothing runs.
  LoneCommand lone;
  // The tool's arguments, without its program name.
  std::vector<std::string> toolArguments;
};

// How many more devices than are attached --count may report: enough to
// show what the tool does with devices that give no answer, few enough
// that every run ends at once (the tool asks about each).
inline constexpr int kCountMargin = 16;

// The arguments of the programming run before a check with --press: those
// of --program, else the check's own pairs.
std::vector<std::string> ProgramArguments(const SimOptions& options);

// Reads arguments (without morvane-sim's own program name) into options.
// Returns false and sets error to a one-line message (no line end) on an
// unknown option, a missing value or a bad value (a --count above the
// devices attached and kCountMargin).
bool ParseSimOptions(const std::vector<std::string>& arguments, SimOptions& options, std::string& error);

// Reads a whole text as a 32-bit signed number: decimal or 0x/0X followed by
// hexadecimal digits, after an optional '-'. Returns nothing for anything
// else, trailing characters and values out of range included.
std::optional<int> ParseSimNumber(const std::string& text);

// The option summary printed after an option error.
extern const char* const kSimUsage;

// morvane-sim --help: what it does, the option summary and examples.
std::string SimHelp();

}  // namespace morvane

#endif  // MORVANE_SIM_SIM_OPTIONS_H_
