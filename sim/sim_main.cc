// morvane-sim: runs the tool's own program against simulated devices and a
// simulated keyboard host, and shows which calls it makes and what reaches
// the device. The tool's output and exit status pass through unchanged.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/lone_options.h"
#include "base/console.h"
#include "base/console_io.h"
#include "base/echoed_text.h"
#include "sim/call_log.h"
#include "sim/contact_presses.h"
#include "sim/run_summary.h"
#include "sim/signal_plot.h"
#include "sim/sim_options.h"
#include "sim/simulated_host.h"
#include "sim/simulated_run.h"
#include "sim/simulated_varnel.h"
#if MORVANE_HAVE_XKBCOMMON
#include "platform/linux/xkb_layout.h"
#endif

namespace {

constexpr int kSimulatorError = 2;

// The library object of an early end: the tool leaves the process without
// destroying it, so it stays reachable here until the process is gone.
// Volatile: nothing reads it, and the optimizer would drop the store.
morvane::CVarnel* volatile undestroyedLibrary = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

std::string LocksLine(const morvane::SimulatedHostState& host) {
  std::string line = "locks";
  for (const bool on : host.locks) line += on ? " 1" : " 0";
  return line;
}

// Opens a file the run writes ("trace", "plot"); says why not on failure.
std::FILE* OpenOutput(const std::string& name, const char* what) {
  std::FILE* file = std::fopen(name.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "morvane-sim: cannot write the %s to %s: %s\n", what,
                 morvane::Echoed(name, morvane::kEchoWhole).c_str(), std::strerror(errno));
  }
  return file;
}

// Draws the run's signal into plot, which it closes; says why not on failure.
bool WritePlot(std::FILE* plot, const std::string& name, const morvane::SimulatedHostState& host,
               const std::vector<std::string>& simArguments) {
  morvane::SignalPlotInput picture;
  picture.timeline = host.timeline;
  picture.before = morvane::LevelsBeforeTimeline(host);
  picture.stopAtEvent = host.stopAtEvent;
  picture.description = "morvane-sim";
  for (const std::string& argument : simArguments) picture.description += " " + argument;
  const std::string svg = morvane::DrawSignalSvg(picture);
  const bool written = std::fwrite(svg.data(), 1, svg.size(), plot) == svg.size();
  if (std::fclose(plot) != 0 || !written) {
    std::fprintf(stderr, "morvane-sim: cannot finish the plot %s: %s\n",
                 morvane::Echoed(name, morvane::kEchoWhole).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// morvane check against the simulated key device, its contacts pressed as
// --press says. Returns the check's status.
int CheckPresses(const morvane::SimOptions& options, const morvane::SimulatedHostState& host,
                 morvane::Console& console) {
  morvane::SimulatedKeySourceState keys;
  keys.events = morvane::PressContacts(morvane::HeldConfiguration(host), options.presses);
  if (options.stopAfterPresses) keys.stopBefore = static_cast<long>(keys.events.size());
  keys.closesAtEnd = options.closeAfterPresses;
  std::vector<std::string> checkArguments = {"morvane"};
  checkArguments.insert(checkArguments.end(), options.toolArguments.begin(), options.toolArguments.end());
  std::fflush(stdout);
  return morvane::RunSimulatedCheck(checkArguments, keys, console).status;
}

// The layout --layout names, compiled as the system's would be; false
// after saying why when there is none of that name.
bool CompileLayout(const std::string& name, [[maybe_unused]] morvane::KeyboardLayout& layout) {
  if (name.empty()) return true;
#if MORVANE_HAVE_XKBCOMMON
  morvane::XkbRuleNames names;
  const size_t open = name.find('(');
  names.layout = name.substr(0, open);
  if (open != std::string::npos) names.variant = name.substr(open + 1, name.find(')', open) - open - 1);
  layout = morvane::CompileXkbLayout(names, "--layout");
  if (!layout.name.empty()) return true;
  std::fprintf(stderr, "morvane-sim: no keyboard layout '%s' (XKB names such as de or fr(azerty))\n", name.c_str());
#else
  std::fprintf(stderr, "morvane-sim: this build knows no keyboard layouts (it has no libxkbcommon)\n");
#endif
  return false;
}

// The files the run writes, opened before it, so that a bad name ends it
// before anything happens.
struct RunFiles {
  std::FILE* trace = nullptr;
  std::FILE* plot = nullptr;
};

bool OpenRunFiles(const morvane::SimOptions& options, RunFiles& files) {
  if (!options.traceFile.empty() && (files.trace = OpenOutput(options.traceFile, "trace")) == nullptr) return false;
  if (!options.plotFile.empty() && (files.plot = OpenOutput(options.plotFile, "plot")) == nullptr) {
    if (files.trace != nullptr) std::fclose(files.trace);
    return false;
  }
  return true;
}

// The simulated keyboard host as the options set it up.
morvane::SimulatedHostState HostOf(const morvane::SimOptions& options) {
  morvane::SimulatedHostState host;
  for (int i = 0; i < 3; ++i) host.locks[i] = options.locks[i];
  host.refuseFromCall = options.refuseInputFrom;
  host.interruptAtCall = options.interruptAtCall;
  host.strays = options.strays;
  return host;
}

// Closes the trace; a trace that lost lines is no trace: the run fails as a
// simulator error. Returns false then, having said why.
bool FinishTrace(morvane::CallLog& log, std::FILE* trace, const std::string& name) {
  log.SetSink(nullptr);
  if (log.sinkError() != 0) {
    if (trace != nullptr) std::fclose(trace);
    std::fprintf(stderr, "morvane-sim: cannot write the trace to %s: %s\n",
                 morvane::Echoed(name, morvane::kEchoWhole).c_str(), std::strerror(log.sinkError()));
    return false;
  }
  if (trace != nullptr && std::fclose(trace) != 0) {
    std::fprintf(stderr, "morvane-sim: cannot finish the trace %s: %s\n",
                 morvane::Echoed(name, morvane::kEchoWhole).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// On a terminal, a run whose summary has notes that --show was not asked to
// print says so in one line.
void MentionNotes(const std::string& summary) {
  size_t notes = 0;
  for (size_t at = summary.find("  note: "); at != std::string::npos; at = summary.find("  note: ", at + 1)) ++notes;
  if (notes == 0) return;
  std::fprintf(stderr, "morvane-sim: %zu note%s on what reaches the device: --show shows %s\n", notes,
               notes == 1 ? "" : "s", notes == 1 ? "it" : "them");
}

}  // namespace

int main(int argc, char** argv) {
  // Before the trace and the plot are opened, which would otherwise take the
  // numbers of closed standard descriptors and get the run's output.
  morvane::OpenMissingStandardDescriptors();
  const std::vector<std::string> simArguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool onTerminal = morvane::StandardStreamIsTerminal(morvane::ConsoleStream::kErr);
  if (simArguments.empty() && onTerminal) {
    // A person who runs it bare learns how; scripts keep the silent run.
    std::fprintf(stderr, "%s(morvane-sim --help for more)\n", morvane::kSimUsage);
  }
  morvane::SimOptions options;
  std::string error;
  if (!morvane::ParseSimOptions(simArguments, options, error)) {
    std::fprintf(stderr, "morvane-sim: %s\n%s", error.c_str(), morvane::kSimUsage);
    return kSimulatorError;
  }
  if (options.lone.option != morvane::LoneOption::kNone) {
    morvane::LoneAnswers answers;
    answers.program = "morvane-sim";
    answers.errorPrefix = "morvane-sim: ";
    answers.help = [](morvane::Console& out) { morvane::PrintOut(out, "%s", morvane::SimHelp().c_str()); };
    morvane::StdioConsole console;
    return morvane::AnswerLoneCommand(options.lone, answers, console);
  }

  morvane::KeyboardLayout layout;
  if (!CompileLayout(options.layout, layout)) return kSimulatorError;
  RunFiles files;
  if (!OpenRunFiles(options, files)) return kSimulatorError;
  morvane::CallLog log;
  log.SetSink(files.trace);
  morvane::SimulatedDeviceSet& devices = options.devices;
  morvane::SimulatedHostState host = HostOf(options);

  // With --press the run programs the key device first, then checks it.
  const std::vector<std::string> runArguments =
      options.pressing ? morvane::ProgramArguments(options) : options.toolArguments;
  std::vector<std::string> toolArguments = {"morvane"};
  toolArguments.insert(toolArguments.end(), runArguments.begin(), runArguments.end());
  morvane::StdioConsole console;
  morvane::DriverOutcome outcome;
  if (!options.pressing || !runArguments.empty()) {
    outcome = morvane::RunSimulated(toolArguments, devices, host, log, console, layout);
  }

  log.Add(LocksLine(host));
  if (options.show || onTerminal) {
    const std::string summary = morvane::FormatShowSummary(runArguments, devices, host, layout);
    if (options.show) std::fputs(summary.c_str(), stdout);
    if (!options.show) MentionNotes(summary);
  }
  std::fflush(stdout);
  if (files.plot != nullptr && !WritePlot(files.plot, options.plotFile, host, simArguments)) return kSimulatorError;
  if (!FinishTrace(log, files.trace, options.traceFile)) return kSimulatorError;
  if (outcome.endProcessNow) {
    undestroyedLibrary = outcome.undestroyedLibrary.release();
    std::exit(outcome.status);
  }
  if (options.pressing) return CheckPresses(options, host, console);
  return outcome.status;
}
