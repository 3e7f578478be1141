#include "app/driver.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "app/command_line.h"
#include "app/keyboard_list.h"
#include "app/layout_notes.h"
#include "app/led_preview.h"
#include "app/nothing_to_send.h"
#include "app/progress_line.h"
#include "base/echoed_text.h"
#include "base/key_config.h"
#include "base/text_wrap.h"
#include "device/direct_configuration.h"
#include "ledlink/led_encoder.h"
#include "ledlink/led_message.h"

namespace morvane {
namespace {

// The width the terminal's text is kept to.
size_t ColumnsOf(const DriverEnvironment& environment) {
  return environment.terminalColumns > 0 ? environment.terminalColumns : kTerminalColumns;
}

DriverOutcome EndProcessNow(std::unique_ptr<CVarnel> library) {
  DriverOutcome outcome;
  outcome.status = 1;
  outcome.endProcessNow = true;
  outcome.undestroyedLibrary = std::move(library);
  return outcome;
}

DriverOutcome OutcomeWithStatus(int status) {
  DriverOutcome outcome;
  outcome.status = status;
  return outcome;
}

// The reasons of whyNot, a line each under the message that says what
// could not be had.
void PrintReasonLines(const std::string& whyNot, Console& console) {
  size_t start = 0;
  while (start < whyNot.size()) {
    const size_t end = std::min(whyNot.find('\n', start), whyNot.size());
    PrintErr(console, "  %s\n", whyNot.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// One line when one host was tried (or the reason names no host), else a
// line per host, each saying why not and what to do.
void PrintNoKeyboardHost(const std::string& whyNot, Console& console) {
  if (whyNot.find('\n') == std::string::npos) {
    PrintErr(console, "no keyboard host available: %s\n", whyNot.c_str());
    return;
  }
  PrintErr(console, "no keyboard host available:\n");
  PrintReasonLines(whyNot, console);
}

// The same for the key sources of morvane check.
void PrintNoKeySource(const std::string& whyNot, Console& console) {
  if (whyNot.find('\n') == std::string::npos) {
    PrintErr(console, "no key source available: %s\n", whyNot.c_str());
    return;
  }
  PrintErr(console, "no key source available:\n");
  PrintReasonLines(whyNot, console);
}

// How each end of a signal that did not get through is said, in full.
struct SignalEndText {
  SignalEnd end;
  const char* message;
  // The message on a desktop that rewrites the lights at every key, or when
  // the host knows a command that keeps the keyboards awake: the desktop or
  // the command goes between its two parts. Null when there is none.
  const char* otherBefore;
  const char* otherAfter;
};

constexpr const char* kAnyKeyChangesTheLights =
    ") any key pressed changes the lock lights: run morvane again and leave the whole keyboard alone.";

constexpr SignalEndText kSignalEndTexts[] = {
    {SignalEnd::kRefused, "keyboard input refused by the host", nullptr, nullptr},
    {SignalEnd::kInterrupted, "interrupted: the keyboard locks are off again; the device did not get the configuration",
     nullptr, nullptr},
    {SignalEnd::kDisturbed,
     "keyboard locks changed by someone else during the signal; the device did not get the configuration. Run morvane "
     "again and leave the lock keys alone.",
     "keyboard locks changed by someone else during the signal; the device did not get the configuration. On this "
     "desktop (",
     kAnyKeyChangesTheLights},
    {SignalEnd::kLockKeyPressed,
     "a lock key was pressed during the signal; the device did not get the configuration. Run morvane again and leave "
     "the lock keys alone.",
     "a lock key was pressed during the signal; the device did not get the configuration. On this desktop (",
     kAnyKeyChangesTheLights},
    {SignalEnd::kNotApplied,
     "the keyboard host accepted the lock keys but did not apply them; the device did not get the configuration",
     nullptr, nullptr},
    {SignalEnd::kKeyboardGone,
     "a keyboard went away during the signal; the device did not get the configuration. Run morvane again.", nullptr,
     nullptr},
    {SignalEnd::kKeyboardAsleep,
     "a keyboard slept during the signal; the device did not get the configuration. Run morvane again.",
     "a keyboard slept during the signal; the device did not get the configuration. Run morvane again as root, which "
     "keeps the keyboards awake, or after keeping them awake: ",
     ""},
};

KeyboardLayout ReadKeyboardLayout(const DriverEnvironment& environment) {
  return environment.readKeyboardLayout ? environment.readKeyboardLayout() : KeyboardLayout{};
}

KeyboardSurvey Survey(const DriverEnvironment& environment) {
  if (environment.surveyKeyboards) return environment.surveyKeyboards();
  KeyboardSurvey survey;
  survey.allAtOnce = "this keyboard host addresses every keyboard at once";
  survey.choosingUnavailable = true;
  return survey;
}

// What the user reads when the signal did not get through whole. advice: what
// the host knew of the desktop and the keyboards; refusal: why the host
// refused input, when it says more than that (the X server went away).
int ReportSignalEnd(SignalEnd end, const StopRequest& stop, const HostAdvice& advice, const std::string& refusal,
                    Console& console) {
  if (end == SignalEnd::kSent) return 0;
  if (end == SignalEnd::kRefused && !refusal.empty()) {
    PrintErr(console, "%s\n", refusal.c_str());
    return 1;
  }
  for (const SignalEndText& text : kSignalEndTexts) {
    if (text.end != end) continue;
    // The other form's detail: the command that keeps the keyboards awake,
    // or the desktop.
    const std::string& detail =
        end == SignalEnd::kKeyboardAsleep ? advice.keepAwakeCommand : advice.keyRewritingDesktop;
    if (text.otherBefore != nullptr && !detail.empty()) {
      PrintErr(console, "%s%s%s\n", text.otherBefore, detail.c_str(), text.otherAfter);
    } else {
      PrintErr(console, "%s\n", text.message);
    }
  }
  return end == SignalEnd::kInterrupted ? stop.Status() : 1;
}

// After a person's lock key under a Wayland desktop, on a terminal: the
// desktop keeps its own lock state, which the key changed, while the clean-up
// left the lights off, so what the person types and sees disagree. Pressing
// each such key twice brings light and state together.
void PrintDesktopLocksNote(const std::string& desktop, const LockLevels& held, Console& console) {
  const bool caps = held.caps;
  const bool num = held.num;
  if (!caps && !num) return;
  if (caps && num) {
    PrintErr(console,
             "the desktop (%s) now holds Caps Lock and Num Lock on while their lights are off: press each of them "
             "twice to bring lights and state together\n",
             desktop.c_str());
    return;
  }
  const char* lock = LockName(caps ? Lock::kCaps : Lock::kNum);
  PrintErr(console,
           "the desktop (%s) now holds %s on while its light is off: press %s twice to bring light and state "
           "together\n",
           desktop.c_str(), lock, lock);
}

// The line naming the layout, then a line per key that types otherwise
// here; nothing when no key does.
void ShowLayoutNotes(const std::vector<std::string>& notes, const KeyboardLayout& layout, Console& console) {
  if (notes.empty()) return;
  PrintErr(console, "%s:\n", LayoutLine(layout).c_str());
  for (const std::string& line : notes) PrintErr(console, "  %s\n", line.c_str());
}

// On a terminal, after the signal, which left every light off: the lights
// that were on before it, for a person who wants them back.
void PrintLocksBeforeNote(const LockLevels& before, Console& console) {
  std::vector<std::string> names;
  for (const Lock lock : {Lock::kCaps, Lock::kNum, Lock::kScroll}) {
    if (LevelOf(before, lock)) names.emplace_back(LockName(lock));
  }
  if (names.empty()) return;
  if (names.size() == 1) {
    PrintErr(console, "%s was on before the run; the signal leaves it off: press %s to turn it back on\n",
             names[0].c_str(), names[0].c_str());
    return;
  }
  std::string list = names[0];
  for (size_t i = 1; i < names.size(); ++i) list += (i + 1 == names.size() ? " and " : ", ") + names[i];
  PrintErr(console, "%s were on before the run; the signal leaves them off: press each to turn it back on\n",
           list.c_str());
}

// How long the signal's output may take to go out once the signal is over;
// what has not gone out by then is dropped.
constexpr std::chrono::milliseconds kFinalOutputWait{2000};

// On a terminal, before the host is opened: what the device will get, the
// keyboards chosen to get it, what its keys type on this computer's layout,
// and every way that differs from what was typed.
void ShowDelivery(const KeyConfig& config, const KeyboardLayout& layout, const std::vector<std::string>& differences,
                  const std::vector<ListedKeyboard>& chosen, Console& console) {
  PrintErr(console, "%s", DescribeLedDelivery(config).c_str());
  if (!chosen.empty()) {
    PrintErr(console, "only to %s; the other keyboards' lights stay as they are\n", KeyboardNames(chosen).c_str());
  }
  ShowLayoutNotes(LayoutNotes(config, layout), layout, console);
  if (differences.empty()) return;
  PrintErr(console, "what the device gets otherwise than typed:\n");
  for (const std::string& line : differences) PrintErr(console, "  %s\n", line.c_str());
}

// The pause after the lines on what differs: counted down on the live line,
// cut short by a stop request. Returns false when stopped.
bool PauseBeforeSignal(KeyboardHost& host, const StopRequest& stop, ProgressLine& progress) {
  uint64_t left = kDifferencePauseMs;
  unsigned resumptions = stop.Resumptions();
  while (left > 0 && !stop.Raised()) {
    // Suspended with Ctrl+Z and brought back: the person reads again.
    if (stop.Resumptions() != resumptions) {
      resumptions = stop.Resumptions();
      left = kDifferencePauseMs;
    }
    progress.CountDown(left);
    const auto part = static_cast<uint32_t>(std::min<uint64_t>(left, kProgressIntervalMs));
    host.Sleep(part);
    left -= part;
  }
  progress.EndCountDown();
  return !stop.Raised();
}

// The keyboards the --keyboard words choose (none without words), or
// nothing after saying why none can be had.
std::optional<std::vector<ListedKeyboard>> ChosenKeyboards(const std::vector<std::string>& words,
                                                           const DriverEnvironment& environment, Console& console) {
  if (words.empty()) return std::vector<ListedKeyboard>();
  const KeyboardSurvey survey = Survey(environment);
  if (survey.choosingUnavailable) {
    PrintErr(console, "--keyboard is not available here: %s\n", survey.allAtOnce.c_str());
    return std::nullopt;
  }
  std::vector<ListedKeyboard> chosen = MatchingKeyboards(survey.keyboards, words);
  if (chosen.empty()) {
    PrintErr(console, "no keyboard has %s in its name or path; the keyboards here:\n%s", EchoedWords(words).c_str(),
             FormatKeyboardList(survey).c_str());
    return std::nullopt;
  }
  if (!survey.allAtOnce.empty()) PrintErr(console, "%s\n", survey.allAtOnce.c_str());
  return chosen;
}

// After a disturbance with --keyboard: the press may have come from another
// keyboard.
void ReportOtherKeyboards(SignalEnd end, Console& console) {
  if (end != SignalEnd::kDisturbed && end != SignalEnd::kLockKeyPressed) return;
  PrintErr(console,
           "a lock key pressed on any keyboard, not only on the chosen one, changes the console's or the X "
           "server's lock state, which reaches the chosen keyboard too\n");
}

// On a terminal: what the host cannot see or do, when it says.
void PrintCaveat(const KeyboardHost& host, Console& console) {
  const std::string caveat = host.Caveat();
  if (!caveat.empty()) PrintErr(console, "%s\n", caveat.c_str());
}

// The live line of a terminal, naming the chosen keyboards if any.
void StartProgress(std::optional<ProgressLine>& progress, WriteBehindConsole& behind, const KeyboardHost& host,
                   const HostAdvice& advice, const StopRequest& stop, const std::vector<ListedKeyboard>& chosen,
                   const DriverEnvironment& environment) {
  progress.emplace(behind, host.Route(), advice, &stop, ColumnsOf(environment));
  if (!chosen.empty()) progress->NameKeyboards(KeyboardNames(chosen), chosen.size());
}

// Opens the keyboard host for the run's stop request and the --keyboard
// words; on a terminal says what the host wants known first. Null, having
// said why, when there is none.
std::unique_ptr<KeyboardHost> OpenHost(StopRequest& stop, const std::vector<std::string>& keyboards,
                                       const DriverEnvironment& environment, Console& console) {
  KeyboardHostRequest request;
  request.stop = &stop;
  request.keyboards = keyboards;
  std::string whyNot;
  std::unique_ptr<KeyboardHost> host = environment.openKeyboardHost(request, whyNot);
  if (!host) {
    PrintNoKeyboardHost(whyNot, console);
    return nullptr;
  }
  if (environment.progressOnTerminal) PrintCaveat(*host, console);
  return host;
}

// The keyboard-LED road. layout and differences: the computer's keyboard
// layout and the lines on what the device gets otherwise than typed, shown
// on a terminal; keyboards: the --keyboard words. Returns the run's status.
int SignalThroughLeds(const KeyConfig& config, const KeyboardLayout& layout,
                      const std::vector<std::string>& differences, const std::vector<std::string>& keyboards,
                      const DriverEnvironment& environment, Console& console) {
  const LedMessage message = BuildLedMessage(config);
  const std::optional<std::vector<ListedKeyboard>> chosen = ChosenKeyboards(keyboards, environment, console);
  if (!chosen) return 1;
  if (environment.progressOnTerminal) ShowDelivery(config, layout, differences, *chosen, console);
  StopRequest stop;
  std::unique_ptr<KeyboardHost> host = OpenHost(stop, keyboards, environment, console);
  if (!host) return 1;
  const HostAdvice advice = host->Advice();
  std::unique_ptr<StopRequestCatcher> catcher;
  if (environment.catchStopRequests) catcher = environment.catchStopRequests(stop);
  SignalEnd end = SignalEnd::kSent;
  std::optional<LockLevels> desktopLocks;  // what the desktop holds after a lock key
  bool stoppedBeforeSignal = false;
  std::string refusal;                    // why the host refused input, when it says
  std::optional<LockLevels> locksBefore;  // on a terminal: what the signal found on
  {
    // The signal's own output (the debug lines; on a terminal the note and
    // the live line) goes out behind it: a terminal on hold or a pipe that
    // is read slowly never holds up its timing.
    WriteBehindConsole behind(console);
    std::optional<ProgressLine> progress;
    if (environment.progressOnTerminal) StartProgress(progress, behind, *host, advice, stop, *chosen, environment);
    Console& signalConsole = progress ? static_cast<Console&>(*progress) : static_cast<Console&>(behind);
    if (progress && !differences.empty()) stoppedBeforeSignal = !PauseBeforeSignal(*host, stop, *progress);
    if (!stoppedBeforeSignal) {
      SignalWatchers watchers;
      watchers.stop = &stop;
      watchers.progress = progress ? &*progress : nullptr;
      stop.MarkLightsChanging();
      end = SendViaKeyboardLeds(message.bytes.data(), message.length, config.ledStepMs, config.debug ? 1 : 0, *host,
                                signalConsole, watchers);
    }
    if (end == SignalEnd::kLockKeyPressed && environment.progressOnTerminal && !advice.waylandDesktop.empty()) {
      desktopLocks = host->DesktopLocks();
    }
    // Still caught while the host puts back what it changed (the LED class
    // host's triggers): a second Ctrl+C must not cut that short. The
    // keyboards come first: they need not wait for a terminal on hold.
    refusal = host->RefusalReason();
    if (progress) locksBefore = progress->locksBefore();
    host.reset();
    // From here on a stop request ends the process at once: what is left is
    // output, and a standard output nobody reads must not hold the run.
    if (catcher) catcher->StopCatching();
    behind.FinishWithin(kFinalOutputWait);
  }
  if (stoppedBeforeSignal) {
    PrintErr(console,
             "interrupted before the signal: no light was changed; the device did not get the "
             "configuration\n");
    return stop.Status();
  }
  const int status = ReportSignalEnd(end, stop, advice, refusal, console);
  if (!chosen->empty()) ReportOtherKeyboards(end, console);
  if (desktopLocks) PrintDesktopLocksNote(advice.waylandDesktop, *desktopLocks, console);
  if (locksBefore && !desktopLocks) PrintLocksBeforeNote(*locksBefore, console);
  if (end == SignalEnd::kSent && environment.progressOnTerminal) PrintErr(console, "%s", kSignalOutNote);
  return status;
}

// morvane check [PAIRS]: pairs as PairArguments gave them (empty: show
// every contact). Returns the run's status.
int CheckKeyDevice(const std::vector<std::string>& pairs, const std::vector<std::string>& keyboards,
                   const DriverEnvironment& environment, Console& console) {
  KeyConfig config;
  if (!pairs.empty()) {
    if (!ParseCommandLine(pairs, config, console)) return 1;
    if (config.entryCount == 0) {
      PrintErr(console, "the pairs give no contact to check: morvane check CODE FLAGS [CODE FLAGS]...\n");
      return 1;
    }
  }
  StopRequest stop;
  KeyboardHostRequest request;
  request.stop = &stop;
  request.keyboards = keyboards;
  // A terminal reads characters: what each key types here decides its key.
  const KeyboardLayout layout = ReadKeyboardLayout(environment);
  request.layout = &layout;
  std::string whyNot = "this build reads no keys";
  std::unique_ptr<KeySource> source;
  if (environment.openKeySource) source = environment.openKeySource(request, whyNot);
  if (!source) {
    PrintNoKeySource(whyNot, console);
    return 1;
  }
  std::unique_ptr<StopRequestCatcher> catcher;
  if (environment.catchStopRequests) catcher = environment.catchStopRequests(stop);
  KeyCheckSettings settings;
  settings.pairs = pairs.empty() ? nullptr : &config;
  settings.idleMs = environment.checkIdleMs;
  const int status = RunKeyCheck(settings, *source, stop, console);
  // The keys go back to the desktop and the terminal to its mode while a
  // second Ctrl+C is still caught.
  source.reset();
  if (catcher) catcher->StopCatching();
  return status;
}

}  // namespace

DriverOutcome RunMorvane(const std::vector<std::string>& arguments, const DriverEnvironment& environment) {
  std::unique_ptr<CVarnel> library = environment.makeLibrary();
  // A terminal gets every message in lines that fit it; elsewhere the text
  // stays exactly as it always was.
  WrappingConsole wrapped(*environment.console, ColumnsOf(environment));
  Console* output = environment.console;
  if (environment.standardErrorIsTerminal) output = &wrapped;
  Console& console = *output;
  KeyConfig config;
  const std::string programName = arguments.empty() ? std::string() : arguments[0];

  std::vector<std::string> given = arguments;
  if (!given.empty()) given.erase(given.begin());
  const LoneCommand lone = ReadLoneCommand(given);
  if (lone.option != LoneOption::kNone) {
    LoneAnswers answers;
    answers.help = [&environment](Console& out) { PrintHelp(out, environment.helpForWindows); };
    answers.keyboards = [&environment](Console& out) {
      PrintOut(out, "%s", FormatKeyboardList(Survey(environment)).c_str());
      return 0;
    };
    answers.keyboardLayout = environment.readKeyboardLayout;
    answers.onTerminal = environment.standardErrorIsTerminal;
    return OutcomeWithStatus(AnswerLoneCommand(lone, answers, console));
  }
  std::vector<std::string> keyboards;
  if (!TakeKeyboardWords(given, keyboards, console)) return EndProcessNow(std::move(library));
  if (IsCheckCommand(given)) {
    const std::vector<std::string> pairs = PairArguments({given.begin() + 1, given.end()});
    return OutcomeWithStatus(CheckKeyDevice(pairs, keyboards, environment, console));
  }
  const std::vector<std::string> rest = PairArguments(given);
  if (rest.empty()) {
    // Scripts keep the silent end; a person at a terminal learns where to look.
    if (environment.standardErrorIsTerminal) PrintErr(console, "%s", kShortUsage);
    return EndProcessNow(std::move(library));
  }
  CommandLineReading reading;
  const bool parsed = ParseCommandLine(rest, config, console, &reading);
  if (config.debug) PrintOut(console, "%s version %s\n", PrintableBytes(programName).c_str(), kVersion);
  if (!parsed) return EndProcessNow(std::move(library));
  if (config.entryCount == 0) {
    // Every pair became a setting: said on and off a terminal, as the run
    // has always ended with status 1.
    PrintErr(console, "%s\n", NothingToSendMessage(rest, reading).c_str());
    return EndProcessNow(std::move(library));
  }

  const int deviceCount = library->OpenHalvorn();
  if (config.debug) PrintOut(console, "OpenHalvorn found %d devices\n", deviceCount);

  int status = 0;
  if (deviceCount > 0) {
    status = ConfigureDevice(*library, deviceCount, config, console);
  } else {
    std::vector<std::string> differences;
    KeyboardLayout layout;
    if (environment.progressOnTerminal) {
      differences = LedDifferences(rest, reading, config);
      layout = ReadKeyboardLayout(environment);
      const std::vector<std::string> typing = LayoutDifferences(config, layout);
      differences.insert(differences.end(), typing.begin(), typing.end());
    }
    status = SignalThroughLeds(config, layout, differences, keyboards, environment, console);
    if (status == 0 && environment.progressOnTerminal) {
      // Never wrapped: a command cut over two lines would run cut short
      // when pasted.
      PrintErr(*environment.console, "check it with: %s\n", CheckCommandFor(keyboards, rest).c_str());
    }
  }
  library.reset();
  return OutcomeWithStatus(status);
}

DriverOutcome RunMorvaneGuarded(const std::vector<std::string>& arguments, const DriverEnvironment& environment) {
  try {
    return RunMorvane(arguments, environment);
  } catch (const std::exception& error) {
    PrintErr(*environment.console, "morvane: %s\n", error.what());
  } catch (...) {
    PrintErr(*environment.console, "morvane: unexpected failure\n");
  }
  return OutcomeWithStatus(1);
}

}  // namespace morvane
