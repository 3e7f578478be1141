// The real morvane executable on a private X server: the keyboard host it
// picks, and what a key device watching the indicators would read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/driver.h"
#include "app/progress_line.h"
#include "base/console.h"
#include "base/key_config.h"
#include "base/text_wrap.h"
#include "ledlink/led_message.h"
#include "sim/led_receiver.h"
#include "testing/stop_messages.h"
#include "testing/test_support.h"
#include "testing/weston_xwayland.h"
#include "testing/x11_indicator_observer.h"
#include "testing/x11_test_fixture.h"
#include "testing/xvfb_server.h"

namespace morvane {
namespace {

struct ProcessResult {
  int status = -1;   // exit status; -1 when the process did not exit normally
  int killedBy = 0;  // the POSIX signal that ended it; 0 when it exited
  std::string out;
  std::string err;
  int64_t wallMs = 0;
};

std::string TakeFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  std::remove(path.c_str());
  return text.str();
}

// This process's environment without the variables that pick a keyboard
// host, plus the given "NAME=value" settings.
std::vector<std::string> HostEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XDG_SESSION_TYPE") continue;
    environment.push_back(entry);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

// What a run does besides recording the indicators.
struct RunOptions {
  // Where standard output and error go instead of the result (a terminal, a
  // pipe); -1: none.
  int outFd = -1;
  int errFd = -1;
  // Signals morvane starts with ignored, as under nohup or in a background
  // job of a shell without job control; the other stop signals and SIGPIPE
  // start with their default handling.
  std::vector<int> ignored;
  // Called with morvane's process id after every look at the indicators
  // while it runs.
  std::function<void(pid_t)> whileRunning;
  // A POSIX signal may end morvane: no failure then.
  bool mayBeKilled = false;
  // These of the standard descriptors 0 to 2 are closed instead (outFd and
  // errFd are then not used).
  std::vector<int> closed;
  // morvane in a process group of its own under this process, as a shell
  // with job control starts a job: never an orphaned group, whose members
  // the kernel does not stop on SIGTSTP (this test may itself run in one,
  // under a shell without job control).
  bool ownProcessGroup = false;
};

// Runs morvane with arguments and environment, recording the indicator
// events the observer gets while it runs.
ProcessResult RunMorvaneProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                                IndicatorObserver& observer, const RunOptions& options = {}) {
  ProcessResult result;
  char outPath[] = "/tmp/morvane-out-XXXXXX";
  char errPath[] = "/tmp/morvane-err-XXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  if (outFd < 0 || errFd < 0) {
    ADD_FAILURE() << "cannot create output files";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, options.outFd >= 0 ? options.outFd : outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, options.errFd >= 0 ? options.errFd : errFd, 2);
  for (const int fd : options.closed) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> argv = {MORVANE_EXECUTABLE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argvPointers;
  argvPointers.reserve(argv.size() + 1);
  for (std::string& argument : argv) argvPointers.push_back(argument.data());
  argvPointers.push_back(nullptr);
  std::vector<std::string> envp = environment;
  std::vector<char*> envPointers;
  envPointers.reserve(envp.size() + 1);
  for (std::string& variable : envp) envPointers.push_back(variable.data());
  envPointers.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    if (std::find(options.ignored.begin(), options.ignored.end(), number) == options.ignored.end()) {
      sigaddset(&defaults, number);
    }
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
  }
  posix_spawnattr_setflags(&attributes, flags);
  // Ignored signals stay ignored across exec: ignored here for the moment
  // of the spawn.
  std::vector<struct sigaction> saved(options.ignored.size());
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (size_t i = 0; i < options.ignored.size(); ++i) sigaction(options.ignored[i], &ignore, &saved[i]);
  const int64_t start = MonotonicMs();
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, MORVANE_EXECUTABLE, &actions, &attributes, argvPointers.data(), envPointers.data());
  for (size_t i = 0; i < options.ignored.size(); ++i) sigaction(options.ignored[i], &saved[i], nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << MORVANE_EXECUTABLE << ": " << std::strerror(spawned);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    observer.Collect(20);
    if (options.whileRunning) options.whileRunning(pid);
  }
  result.wallMs = MonotonicMs() - start;
  observer.SyncAndCollect();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (WIFSIGNALED(status) && !options.mayBeKilled) ADD_FAILURE() << "morvane ended by signal " << WTERMSIG(status);
  result.out = TakeFile(outPath);
  result.err = TakeFile(errPath);
  return result;
}

class MorvaneOnX11Test : public PrivateX11Test {
 protected:
  // Presets the indicators and forgets the events that caused.
  void Preset(const LockLevels& levels) {
    observer_.Set(levels);
    observer_.SyncAndCollect();
    observer_.TakeSamples();
  }
};

struct SignalCase {
  const char* name;
  std::vector<std::string> arguments;  // all with step time 10 ms
  LockLevels preset;
  int length;  // of the message
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class MorvaneSignalTest : public MorvaneOnX11Test, public ::testing::WithParamInterface<SignalCase> {};

constexpr int kStepMs = 10;

// A key device watching the indicators reads exactly the message, every
// symbol standing for two step times, and all three indicators end off.
TEST_P(MorvaneSignalTest, KeyDeviceReadsTheMessage) {
  const SignalCase& c = GetParam();
  KeyConfig config;
  CapturingConsole parseConsole;
  ASSERT_TRUE(ParseCommandLine(c.arguments, config, parseConsole));
  ASSERT_EQ(config.ledStepMs, kStepMs);
  const LedMessage message = BuildLedMessage(config);
  ASSERT_EQ(message.length, c.length);
  const std::vector<uint8_t> expected(message.bytes.begin(), message.bytes.begin() + message.length);

  Preset(c.preset);
  const ProcessResult run =
      RunMorvaneProcess(c.arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const LedReception reception = DecodeLedTimeline(TimelineOf(c.preset, observer_.TakeSamples(), kStepMs), c.preset);
  EXPECT_TRUE(reception.complete);
  EXPECT_FALSE(reception.disturbed) << reception.disturbance;
  EXPECT_EQ(reception.bytes, expected);
  EXPECT_EQ(reception.symbols.size(), 4u * static_cast<size_t>(c.length));
  EXPECT_EQ(reception.cleared, c.preset.caps || c.preset.num || c.preset.scroll);
  // Server times have a resolution of 1 ms.
  constexpr uint64_t kTwoStepsUs = uint64_t{2000} * kStepMs;
  std::vector<uint64_t> holdsUs = {reception.startEndUs - reception.startUs};
  for (const LedSymbol& symbol : reception.symbols) holdsUs.push_back(symbol.holdUs);
  for (size_t i = 0; i < holdsUs.size(); ++i) EXPECT_GE(holdsUs[i] + 1000, kTwoStepsUs) << "hold " << i;
  if (reception.cleared) {
    EXPECT_GE(reception.clearHoldUs + 1000, 100'000u);
  }
  EXPECT_EQ(reception.end, (LockLevels{false, false, false}));
  EXPECT_EQ(observer_.Read(), (LockLevels{false, false, false}));

  std::map<uint64_t, int> histogram;
  for (const uint64_t hold : holdsUs) ++histogram[hold / 1000];
  std::string holds;
  for (const auto& [ms, count] : histogram) holds += " " + std::to_string(ms) + "ms:" + std::to_string(count);
  std::printf("holds (ms:count)%s; server %s\n", holds.c_str(),
              server_.realtime() ? "real-time" : "not real-time, timestamps may lag under load");
  const int nominalMs = 2 * kStepMs + 8 * kStepMs * c.length;
  std::printf(
      "%s: %zu bytes decoded %s; shortest hold %llu ms (2 x step %d ms); start to close %llu ms (nominal %d ms); "
      "run %lld ms (nominal %d ms)\n",
      c.name, reception.bytes.size(), reception.bytes == expected ? "OK" : "WRONG",
      static_cast<unsigned long long>(*std::min_element(holdsUs.begin(), holdsUs.end()) / 1000), 2 * kStepMs,
      static_cast<unsigned long long>((reception.closingUs - reception.startUs) / 1000), nominalMs,
      static_cast<long long>(run.wallMs), nominalMs + 2 + (reception.cleared ? 120 : 0));
}

std::vector<std::string> Entries(int count) {
  // Codes and modifiers that put every bit pattern on the two data locks.
  const char* modifiers[] = {"s", "cA", "n", "gG", "csagCSAG", "r", "aS", "C"};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    arguments.push_back(std::to_string((i * 37 + 4) % 256));
    arguments.push_back(modifiers[i % 8]);
  }
  return arguments;
}

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    MessageForms, MorvaneSignalTest,
    ::testing::Values(SignalCase{"short_all_off", {"4", "s", "0", "n", "10", "t"}, {false, false, false}, 19},
                      SignalCase{
                          "short_caps_scroll_on", With(Entries(2), {"255", "b", "10", "t"}), {true, false, true}, 19},
                      SignalCase{"medium_num_on", With(Entries(10), {"30", "b", "10", "t"}), {false, true, false}, 35},
                      SignalCase{"long_all_on", With(Entries(20), {"10", "t", "5", "x"}), {true, true, true}, 101}),
    [](const ::testing::TestParamInfo<SignalCase>& param) { return std::string(param.param.name); });

// The message when no keyboard host can be had: a line per host tried, the
// X server's as given, the other two saying what to do where it is
// permissions that stand in the way.
void ExpectNoKeyboardHostLines(const std::string& err, const std::string& x11Line) {
  const std::string start = "no keyboard host available:\n  the X server: " + x11Line;
  EXPECT_EQ(err.rfind(start, 0), 0u) << err;
  const size_t evdev = err.find("\n  the keyboards' event devices: ");
  const size_t ledClass = err.find("\n  the keyboard LED files: ");
  ASSERT_NE(evdev, std::string::npos) << err;
  ASSERT_NE(ledClass, std::string::npos) << err;
  EXPECT_LT(evdev, ledClass);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
  const std::string evdevLine = err.substr(evdev + 1, ledClass - evdev);
  if (evdevLine.find("needs root") != std::string::npos) {
    EXPECT_NE(evdevLine.find("run morvane as root"), std::string::npos) << evdevLine;
  }
  const std::string ledClassLine = err.substr(ledClass + 1);
  if (ledClassLine.find("Permission denied") != std::string::npos) {
    EXPECT_NE(ledClassLine.find("join the group morvane"), std::string::npos) << ledClassLine;
  }
}

// Where no keyboard host can be had, the run says why and presses nothing.
// Outside an X11 session, or when its display does not open, the evdev host
// is tried next; what it reports depends on the machine's event devices, so
// only the X11 part of the message is compared.
// The X server gone mid-signal (the session ended): the run says so and
// ends with status 1. The observer watches the fixture's own server, which
// stays up.
TEST_F(MorvaneOnX11Test, XServerGoneMidSignalIsSaid) {
  XvfbServer doomed;
  std::string error;
  ASSERT_TRUE(doomed.Start(error)) << error;
  const int64_t start = MonotonicMs();
  RunOptions options;
  options.whileRunning = [&](pid_t) {
    if (MonotonicMs() - start > 600) doomed.Stop();
  };
  const ProcessResult run = RunMorvaneProcess({"4", "s", "0", "n", "20", "t"},
                                              HostEnvironment({"DISPLAY=" + doomed.display()}), observer_, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "the X server went away\n");
  EXPECT_LT(run.wallMs, 3000) << "the run went on after the server was gone";
}

TEST_F(MorvaneOnX11Test, NoKeyboardHostMeansAMessageAndStatusOne) {
  struct Case {
    std::vector<std::string> environment;
    std::string reasonStart;
  };
  const Case cases[] = {
      {{}, "no X display (DISPLAY is not set); run morvane in a terminal of the X session\n"},
      {{"DISPLAY="}, "no X display (DISPLAY is not set); run morvane in a terminal of the X session\n"},
      {{"DISPLAY=:65000"}, "cannot open X display :65000; run morvane in a terminal of the X session\n"},
      {{"DISPLAY=" + server_.display(), "WAYLAND_DISPLAY=wayland-0"},
       "a Wayland session, whose X server does not drive the keyboard indicators; one of the two below must do\n"},
      {{"DISPLAY=" + server_.display(), "XDG_SESSION_TYPE=wayland"},
       "a Wayland session, whose X server does not drive the keyboard indicators; one of the two below must do\n"},
  };
  const LockLevels preset{true, false, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "no DISPLAY" : c.environment.back());
    Preset(preset);
    const ProcessResult run =
        RunMorvaneProcess({"4", "s", "0", "n", "10", "t"}, HostEnvironment(c.environment), observer_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    ExpectNoKeyboardHostLines(run.err, c.reasonStart);
    EXPECT_EQ(observer_.TakeSamples().size(), 0u);
    EXPECT_EQ(observer_.Read(), preset);
  }
}

// In an X session the X server cannot address one keyboard: morvane
// keyboards says so, and --keyboard leaves the X server's locks alone
// whatever the Linux hosts find (on this machine no keyboard at all).
TEST_F(MorvaneOnX11Test, KeyboardChoiceTakesNoXServer) {
  const LockLevels preset{true, false, true};
  Preset(preset);
  const std::vector<std::string> environment = HostEnvironment({"DISPLAY=" + server_.display()});
  const ProcessResult listing = RunMorvaneProcess({"keyboards"}, environment, observer_);
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("in this X session morvane signals through the X server, which keeps one lock state "
                             "for all keyboards and shows it on every one; with --keyboard"),
            std::string::npos)
      << listing.out;
  const ProcessResult run =
      RunMorvaneProcess({"--keyboard", "no such keyboard", "4", "s", "0", "n", "10", "t"}, environment, observer_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("no keyboard has 'no such keyboard' in its name or path; the keyboards here:\n", 0), 0u)
      << run.err;
  EXPECT_EQ(observer_.TakeSamples().size(), 0u);
  EXPECT_EQ(observer_.Read(), preset);
}

// "sudo morvane" in a terminal of a Wayland desktop: sudo keeps DISPLAY,
// which names XWayland, and drops WAYLAND_DISPLAY and XDG_SESSION_TYPE. The
// X11 host declines XWayland, whose lock states reach no keyboard, and the
// choice goes on as in a Wayland session; XWayland's indicators stay as
// they were, and the run does not end with status 0.
TEST(MorvaneOnXWaylandTest, XWaylandIsNoKeyboardHost) {
  WestonXwayland weston;
  std::string error;
  ASSERT_TRUE(weston.Start(error)) << error;
  IndicatorObserver observer;
  ASSERT_TRUE(observer.Open(weston.display(), error)) << error;
  const LockLevels preset{true, false, true};
  observer.Set(preset);
  observer.SyncAndCollect();
  observer.TakeSamples();
  ASSERT_EQ(observer.Read(), preset);

  const ProcessResult run =
      RunMorvaneProcess({"4", "s", "0", "n", "10", "t"}, HostEnvironment({"DISPLAY=" + weston.display()}), observer);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  ExpectNoKeyboardHostLines(run.err, "X display " + weston.display() +
                                         " is XWayland, whose lock states reach no keyboard; one of the two below "
                                         "must do\n");
  EXPECT_EQ(observer.TakeSamples().size(), 0u);
  EXPECT_EQ(observer.Read(), preset);
}

// The message bytes morvane signals for these arguments.
// Whether the indicators, starting from before, have shown the start pattern
// and more than `symbols` data symbols since, the last of which changed Caps
// Lock.
bool CapsLockSymbolAfter(const LockLevels& before, const std::vector<IndicatorSample>& samples, int symbols) {
  LockLevels levels = before;
  bool started = false;
  int seen = 0;
  bool capsInLast = false;
  for (const IndicatorSample& sample : samples) {
    if (started && sample.levels.scroll != levels.scroll) {
      ++seen;
      capsInLast = false;
    }
    if (started && sample.levels.caps != levels.caps) capsInLast = true;
    started = started || sample.levels == LockLevels{true, true, true};
    levels = sample.levels;
  }
  return seen > symbols && capsInLast;
}

struct StopCase {
  const char* name;
  // Done to the running morvane (process id) once two bytes are out.
  std::function<void(IndicatorObserver&, pid_t)> act;
  int stepMs;
  int status;
  std::string err;
  bool strayOnIndicators;  // the act shows on the indicators
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class MorvaneStopTest : public MorvaneOnX11Test, public ::testing::WithParamInterface<StopCase> {};

// Cut short, morvane says why and leaves every indicator off; the key device
// has read a part of the message, and knows it is not the whole.
TEST_P(MorvaneStopTest, EndsEarlyWithTheLocksOff) {
  const StopCase& c = GetParam();
  const std::vector<std::string> arguments = {"4", "s", "0", "n", std::to_string(c.stepMs), "t"};
  const std::vector<uint8_t> expected = MessageOf(arguments);
  const LockLevels preset{false, true, false};
  Preset(preset);
  bool acted = false;
  RunOptions options;
  // Right after a symbol that changed Caps Lock: a key device groups a
  // change into the symbol before only when that symbol left its lock
  // alone, and the next batch comes two steps later.
  options.whileRunning = [&](pid_t pid) {
    if (acted || !CapsLockSymbolAfter(preset, observer_.samples(), 8)) return;
    c.act(observer_, pid);
    acted = true;
  };
  const ProcessResult run =
      RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  ASSERT_TRUE(acted) << "morvane ended before two bytes were out";
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.err);

  const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), c.stepMs), preset);
  EXPECT_FALSE(reception.complete);
  EXPECT_GE(reception.bytes.size(), 2u);
  EXPECT_LT(reception.bytes.size(), expected.size());
  const std::vector<uint8_t> prefix(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                             reception.bytes.size(), expected.size())));
  EXPECT_EQ(reception.bytes, prefix);
  if (c.strayOnIndicators) {
    EXPECT_TRUE(reception.disturbed);
  }
  std::printf("%s: %zu of %zu bytes decoded%s%s\n", c.name, reception.bytes.size(), expected.size(),
              reception.disturbed ? "; " : "", reception.disturbance.c_str());
  EXPECT_EQ(reception.end, (LockLevels{false, false, false}));
  EXPECT_EQ(observer_.Read(), (LockLevels{false, false, false}));
}

std::function<void(IndicatorObserver&, pid_t)> Send(int signo) {
  return [signo](IndicatorObserver&, pid_t pid) { kill(pid, signo); };
}

INSTANTIATE_TEST_SUITE_P(Stops, MorvaneStopTest,
                         ::testing::Values(
                             // A longer step: the press must not come within a step of the next
                             // batch, or the key device would count it into that batch.
                             StopCase{"caps_lock_pressed",
                                      [](IndicatorObserver& observer, pid_t) {
                                        ASSERT_TRUE(observer.PressKey(Lock::kCaps));
                                      },
                                      50, 1, kDisturbedMessage, true},
                             StopCase{"sigint", Send(SIGINT), 20, 130, kInterruptedMessage, false},
                             StopCase{"sigterm", Send(SIGTERM), 20, 143, kInterruptedMessage, false},
                             StopCase{"sighup", Send(SIGHUP), 20, 129, kInterruptedMessage, false},
                             StopCase{"sigquit", Send(SIGQUIT), 20, 131, kInterruptedMessage, false}),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

// Both outputs on one pipe whose reader goes away mid-signal (`morvane ...
// 2>&1 | tee log`, and the Ctrl+C that ends the signal ends tee too): the
// debug lines and the message that follow are dropped, the signal stops for
// the interrupt, cleans up, and the status is the interrupt's.
TEST_F(MorvaneOnX11Test, PipeWhoseReaderWentAwayStillCleansUp) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  std::string read;
  int readEnd = ends[0];
  const std::vector<std::string> arguments = {"4", "s", "0", "n", "20", "td"};
  const std::vector<uint8_t> expected = MessageOf(arguments);
  const LockLevels preset{false, true, false};
  Preset(preset);
  bool interrupted = false;
  RunOptions options;
  options.outFd = ends[1];
  options.errFd = ends[1];
  options.whileRunning = [&](pid_t pid) {
    if (readEnd >= 0) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = ::read(readEnd, buffer, sizeof buffer)) > 0) read.append(buffer, static_cast<size_t>(got));
      if (CapsLockSymbolAfter(preset, observer_.samples(), 4)) {
        close(readEnd);
        readEnd = -1;
      }
    } else if (!interrupted && CapsLockSymbolAfter(preset, observer_.samples(), 8)) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  };
  const ProcessResult run =
      RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  if (readEnd >= 0) close(readEnd);
  close(ends[1]);
  ASSERT_TRUE(interrupted) << "morvane ended before two bytes were out";
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(
      read.rfind(std::string(MORVANE_EXECUTABLE) + " version " + kVersion + "\nOpenHalvorn found 0 devices\n00: ", 0),
      0u)
      << read;
  const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 20), preset);
  EXPECT_FALSE(reception.complete);
  EXPECT_GE(reception.bytes.size(), 2u);
  EXPECT_LT(reception.bytes.size(), expected.size());
  EXPECT_EQ(reception.end, (LockLevels{false, false, false}));
  EXPECT_EQ(observer_.Read(), (LockLevels{false, false, false}));
}

// Standard output and error on a pipe that is all but full and that nobody
// reads (`morvane ... d | a-reader-that-hangs`): the banner and the count
// line fit, the debug lines do not. The signal goes out whole all the same;
// after it the run waits a short while for its output and then ends by
// itself, dropping it, and a stop request meanwhile ends it at once. A run
// that waited for its output for good would be killed here after a minute.
TEST_F(MorvaneOnX11Test, AFullPipeNobodyReadsHoldsTheRunNoLongerThanAStopRequest) {
  const struct {
    const char* name;
    bool stop;
  } cases[] = {{"left alone", false}, {"SIGTERM once the signal is out", true}};
  const std::vector<std::string> arguments = {"4", "d", "0", "n", "5", "t"};
  const std::vector<uint8_t> expected = MessageOf(arguments);
  const LockLevels preset{false, false, false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    // Fifteen whole pages and one with room for the two lines before the
    // signal: a pipe's small writes join the last page while they fit.
    const size_t room = std::string(MORVANE_EXECUTABLE).size() + std::string(" version ").size() +
                        std::string(kVersion).size() + 1 + std::string("OpenHalvorn found 0 devices\n").size() + 5;
    const std::string page(4096, '.');
    for (int i = 0; i < 15; ++i) ASSERT_EQ(write(ends[1], page.data(), page.size()), 4096);
    ASSERT_EQ(write(ends[1], page.data(), page.size() - room), static_cast<ssize_t>(page.size() - room));
    Preset(preset);
    int64_t outAtMs = 0;
    bool killed = false;
    RunOptions options;
    options.outFd = ends[1];
    options.errFd = ends[1];
    options.mayBeKilled = true;
    options.whileRunning = [&](pid_t pid) {
      if (outAtMs == 0) {
        const LedReception seen = DecodeLedTimeline(TimelineOf(preset, observer_.samples(), 5), preset);
        if (seen.complete) outAtMs = MonotonicMs();
      }
      if (outAtMs == 0) return;
      if (c.stop) kill(pid, SIGTERM);
      if (!killed && MonotonicMs() - outAtMs > 60'000) {
        kill(pid, SIGKILL);
        killed = true;
      }
    };
    const ProcessResult run =
        RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
    close(ends[0]);
    close(ends[1]);
    std::printf("%s: ended %lld ms after the signal was out, status %d, signal %d\n", c.name,
                static_cast<long long>(MonotonicMs() - outAtMs), run.status, run.killedBy);
    EXPECT_FALSE(killed) << "morvane waited for its output for good";
    EXPECT_NE(outAtMs, 0) << "the signal did not go out whole";
    if (c.stop) {
      EXPECT_EQ(run.killedBy, SIGTERM);
    } else {
      EXPECT_EQ(run.killedBy, 0);
      EXPECT_EQ(run.status, 0);
    }
    const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 5), preset);
    EXPECT_TRUE(reception.complete);
    EXPECT_EQ(reception.bytes, expected);
    EXPECT_EQ(observer_.Read(), (LockLevels{false, false, false}));
  }
}

// Started with a stop signal ignored (SIGHUP under nohup, SIGINT and
// SIGQUIT in a background job of a shell without job control), morvane
// leaves it ignored: sent mid-signal it changes nothing, and the key device
// reads the whole message.
TEST_F(MorvaneOnX11Test, InheritedIgnoredStopRequestKeepsTheSignalGoing) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {{"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}};
  const std::vector<std::string> arguments = {"4", "s", "0", "n", "10", "t"};
  const std::vector<uint8_t> expected = MessageOf(arguments);
  const LockLevels preset{false, true, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Preset(preset);
    int sent = 0;
    RunOptions options;
    options.ignored = {c.number};
    options.whileRunning = [&](pid_t pid) {
      // After symbols 7, 12 and 13, the last ones that change Caps Lock.
      if (sent < 3 && CapsLockSymbolAfter(preset, observer_.samples(), 4 * (sent + 1))) {
        kill(pid, c.number);
        ++sent;
      }
    };
    const ProcessResult run =
        RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 10), preset);
    EXPECT_TRUE(reception.complete);
    EXPECT_FALSE(reception.disturbed) << reception.disturbance;
    EXPECT_EQ(reception.bytes, expected);
  }
}

// The text a terminal shows on its line after writing these characters,
// with the cursor's column.
std::pair<std::string, size_t> TerminalLine(const std::string& written) {
  std::string line;
  size_t column = 0;
  for (const char c : written) {
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (column == line.size()) line += c;
    line[column++] = c;
  }
  return {line, column};
}

// A pseudo-terminal for morvane's standard error, which the test reads as
// the terminal would show it, and can put on hold as a person does with
// Ctrl+S.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (openpty(&terminal_, &side_, nullptr, nullptr, nullptr) != 0) return;
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(side_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFL, O_NONBLOCK);
    // Exactly what morvane writes, without the line end translation; Ctrl+S
    // and Ctrl+Q stop and start the output.
    termios mode{};
    tcgetattr(side_, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_iflag |= IXON;
    tcsetattr(side_, TCSANOW, &mode);
  }
  ~PseudoTerminal() {
    if (terminal_ >= 0) close(terminal_);
    if (side_ >= 0) close(side_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool open() const { return side_ >= 0; }
  // The end that morvane writes to.
  int side() const { return side_; }
  // Takes in what morvane wrote since.
  void Read() {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(terminal_, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(got));
  }
  // A key typed at the terminal.
  void Type(char key) const { EXPECT_EQ(write(terminal_, &key, 1), 1); }
  // The terminal's window, as a person sets it by resizing it.
  void SetColumns(unsigned short columns) const {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    EXPECT_EQ(ioctl(side_, TIOCSWINSZ, &size), 0);
  }

  std::string shown;

 private:
  int terminal_ = -1;
  int side_ = -1;
};

// The observer saw the start pattern: the signal runs.
bool StartPatternSeen(const IndicatorObserver& observer) {
  return std::ranges::any_of(observer.samples(), [](const IndicatorSample& sample) {
    return sample.levels == LockLevels{true, true, true};
  });
}

constexpr char kCtrlS = 0x13;
constexpr char kCtrlQ = 0x11;

// With standard error on a terminal, the note comes first, naming the X
// server, the live line is rewritten on the line below it and blank at the
// end, then the line that says what to do next; standard output carries what
// it carries without a terminal: here every debug line, whole.
TEST_F(MorvaneOnX11Test, ProgressOnATerminalLeavesStandardOutputAlone) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  const std::vector<std::string> arguments = {"4", "s", "0", "n", "20", "td"};
  const std::vector<uint8_t> message = MessageOf(arguments);
  const LockLevels preset{false, true, false};
  Preset(preset);
  RunOptions options;
  options.errFd = terminal.side();
  options.whileRunning = [&](pid_t) { terminal.Read(); };
  const ProcessResult run =
      RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  terminal.Read();
  EXPECT_EQ(run.status, 0);

  std::string out = std::string(MORVANE_EXECUTABLE) + " version " + kVersion + "\nOpenHalvorn found 0 devices\n";
  for (size_t i = 0; i < message.size(); ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%02zu: %03d [%02x]\n", i, message[i], message[i]);
    out += line;
  }
  EXPECT_EQ(run.out, out);

  // What the device gets, nothing that differs, then the note, wrapped to
  // 80 columns: 3.2 s of waits, the clearing of Num Lock and 77 symbols of
  // two steps.
  const std::string note =
      "the key device will get, through the keyboard lights:\n"
      "  contact 0: press left Shift+a, release nothing\n"
      "  bounce time 10 ms (none given); step time 20 ms\n"
      "signalling 19 bytes on the keyboard lock lights through the X server, about 4 s;\n"
      "leave Caps Lock, Num Lock and Scroll Lock alone; Ctrl+C stops safely\n";
  const std::string& shown = terminal.shown;
  EXPECT_EQ(shown.substr(0, note.size()), note);
  // Num Lock was on before: the end says so, then what to do next.
  const std::string closing =
      WrapText("Num Lock was on before the run; the signal leaves it off: press Num Lock to turn it back on\n") +
      WrapText(kSignalOutNote) + "check it with: morvane check 4 s 0 n 20 td\n";
  ASSERT_GT(shown.size(), note.size() + closing.size());
  EXPECT_EQ(shown.substr(shown.size() - closing.size()), closing);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 10) << shown;
  const std::string live = shown.substr(note.size(), shown.size() - note.size() - closing.size());
  EXPECT_NE(live.find("\r  19 of 19 bytes sent, "), std::string::npos) << live;
  const auto [line, column] = TerminalLine(live);
  EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << "left on the terminal: " << line;
  EXPECT_EQ(column, 0u);

  const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 20), preset);
  EXPECT_TRUE(reception.complete);
  EXPECT_FALSE(reception.disturbed) << reception.disturbance;
  EXPECT_EQ(reception.bytes, message);
}

// The bytes-sent counts of the live lines in text, in order.
std::vector<int> LiveCounts(const std::string& text, int length) {
  std::vector<int> counts;
  const std::string tail = " of " + std::to_string(length) + " bytes sent";
  for (size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + 1)) {
    const size_t start = text.rfind("\r  ", at);
    if (start != std::string::npos)
      counts.push_back(static_cast<int>(std::strtol(text.c_str() + start + 3, nullptr, 10)));
  }
  return counts;
}

// Longer than any hold the X11 host shows on a busy machine, and much
// shorter than the time the terminal is on hold: a signal that waited for
// the terminal shows a hold of two seconds.
constexpr uint64_t kHostSlackUs = 1'000'000;

// The terminal put on hold with Ctrl+S for two seconds mid-signal: the
// signal goes on at its pace (no hold longer than two steps and the host's
// slack), the key device reads the whole message, and after Ctrl+Q the
// live line comes back while the signal still runs.
TEST_F(MorvaneOnX11Test, TerminalOnHoldChangesNoHold) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  constexpr int kStep = 20;
  const std::vector<std::string> arguments = With(Entries(10), {"30", "b", std::to_string(kStep), "t"});
  const std::vector<uint8_t> message = MessageOf(arguments);
  ASSERT_EQ(message.size(), 35u);
  const LockLevels preset{false, false, false};
  Preset(preset);
  int64_t heldAt = 0;
  bool released = false;
  size_t shownAtHold = 0;
  size_t shownAtRelease = 0;
  RunOptions options;
  options.errFd = terminal.side();
  options.whileRunning = [&](pid_t) {
    terminal.Read();
    if (heldAt == 0 && CapsLockSymbolAfter(preset, observer_.samples(), 20)) {
      terminal.Type(kCtrlS);
      heldAt = MonotonicMs();
    } else if (heldAt != 0 && shownAtHold == 0 && MonotonicMs() - heldAt >= 200) {
      // The terminal takes in the key a moment after it is typed.
      shownAtHold = terminal.shown.size();
    } else if (heldAt != 0 && !released && MonotonicMs() - heldAt >= 2000) {
      shownAtRelease = terminal.shown.size();
      terminal.Type(kCtrlQ);
      released = true;
    }
  };
  const ProcessResult run =
      RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  terminal.Read();
  ASSERT_TRUE(released) << "morvane ended before the terminal was let go";
  EXPECT_EQ(run.status, 0);

  const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), kStep), preset);
  EXPECT_TRUE(reception.complete);
  EXPECT_FALSE(reception.disturbed) << reception.disturbance;
  EXPECT_EQ(reception.bytes, message);
  uint64_t longestUs = 0;
  for (const LedSymbol& symbol : reception.symbols) longestUs = std::max(longestUs, symbol.holdUs);
  EXPECT_LE(longestUs, uint64_t{2000} * kStep + kHostSlackUs);
  std::printf("longest hold %llu ms with the terminal on hold for 2 s (2 x step %d ms)\n",
              static_cast<unsigned long long>(longestUs / 1000), kStep);

  // Nothing reached the terminal while it was on hold; after Ctrl+Q the
  // live line goes on from where it is, before the last byte is out.
  const std::string& shown = terminal.shown;
  EXPECT_EQ(shownAtRelease, shownAtHold) << "the terminal was not on hold";
  const std::vector<int> before = LiveCounts(shown.substr(0, shownAtHold), 35);
  const std::vector<int> after = LiveCounts(shown.substr(shownAtRelease), 35);
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](int count) { return count > before.back() && count < 35; }))
      << shown.substr(shownAtRelease);
  const std::string closing = WrapText(kSignalOutNote) + "check it with: " + CheckCommandFor({}, arguments) + "\n";
  ASSERT_GT(shown.size(), closing.size());
  EXPECT_EQ(shown.substr(shown.size() - closing.size()), closing);
}

// A command line the device gets otherwise than typed: on a terminal, the
// line that says so is shown before the first indicator changes, and the
// signal waits for the countdown; Ctrl+C meanwhile ends the run with status
// 130 and no indicator ever changed.
TEST_F(MorvaneOnX11Test, WhatDiffersIsShownBeforeAnyLightChanges) {
  const std::string differs = "'0x1A' is read as 0";
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "Ctrl+C in the pause" : "the pause runs out");
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.open());
    const LockLevels preset{false, true, false};
    Preset(preset);
    bool shownBeforeFirstChange = false;
    bool sent = false;
    int64_t countdownAt = 0;
    RunOptions options;
    options.errFd = terminal.side();
    options.whileRunning = [&](pid_t pid) {
      // What the terminal shows is read before the indicators are looked
      // at: a change seen now came after what was read.
      terminal.Read();
      if (observer_.samples().empty()) {
        shownBeforeFirstChange = terminal.shown.find(differs) != std::string::npos;
      }
      if (countdownAt == 0 && terminal.shown.find("starting in") != std::string::npos) countdownAt = MonotonicMs();
      if (interrupt && !sent && countdownAt != 0 && MonotonicMs() - countdownAt >= 1000) {
        kill(pid, SIGINT);
        sent = true;
      }
    };
    const ProcessResult run = RunMorvaneProcess({"a", "n", "0x1A", "n", "5", "t"},
                                                HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
    terminal.Read();
    const std::string& shown = terminal.shown;
    EXPECT_NE(shown.find("what the device gets otherwise than typed:\n  " + differs), std::string::npos) << shown;
    EXPECT_NE(countdownAt, 0) << shown;
    if (interrupt) {
      EXPECT_TRUE(sent);
      EXPECT_EQ(run.status, 130);
      EXPECT_TRUE(observer_.TakeSamples().empty()) << "an indicator changed";
      EXPECT_EQ(observer_.Read(), preset);
      EXPECT_NE(shown.find("interrupted before the signal: no light was changed;"), std::string::npos) << shown;
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(shownBeforeFirstChange) << shown;
      // The pause: about 5 s before the first change, 0.4 s of signal.
      EXPECT_GE(run.wallMs, 4500);
      const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 5), preset);
      EXPECT_TRUE(reception.complete);
      EXPECT_FALSE(reception.disturbed) << reception.disturbance;
    }
  }
}

// A command line the device gets as typed starts at once: no countdown, and
// the whole run takes well under the pause.
TEST_F(MorvaneOnX11Test, WithoutADifferenceTheSignalStartsAtOnce) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  const LockLevels preset{false, false, false};
  Preset(preset);
  RunOptions options;
  options.errFd = terminal.side();
  options.whileRunning = [&](pid_t) { terminal.Read(); };
  const ProcessResult run = RunMorvaneProcess({"a", "n", "0", "n", "10", "t"},
                                              HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  terminal.Read();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(terminal.shown.find("starting in"), std::string::npos) << terminal.shown;
  EXPECT_EQ(terminal.shown.find("otherwise than typed"), std::string::npos) << terminal.shown;
  // 1.5 s of signal; a pause would add 5 s.
  EXPECT_LT(run.wallMs, 4000);
  EXPECT_TRUE(DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 10), preset).complete);
}

// Ctrl+C during a step of 3 s: within a second the live line says that the
// lights are being switched off safely, and how long that takes; then the
// run ends as an interrupted one, every indicator off.
TEST_F(MorvaneOnX11Test, StopNoticeComesWithinASecond) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  const LockLevels preset{false, false, false};
  Preset(preset);
  int64_t sentAt = 0;
  int64_t noticeAt = 0;
  RunOptions options;
  options.errFd = terminal.side();
  options.whileRunning = [&](pid_t pid) {
    terminal.Read();
    // Into the start pattern's hold of 3 s.
    const bool started = StartPatternSeen(observer_);
    if (sentAt == 0 && started) {
      kill(pid, SIGINT);
      sentAt = MonotonicMs();
    }
    if (sentAt != 0 && noticeAt == 0 &&
        terminal.shown.find("stopping: switching the lock lights off safely") != std::string::npos) {
      noticeAt = MonotonicMs();
    }
  };
  const ProcessResult run = RunMorvaneProcess({"a", "n", "0", "n", "3000", "t"},
                                              HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  terminal.Read();
  ASSERT_NE(sentAt, 0) << terminal.shown;
  ASSERT_NE(noticeAt, 0) << terminal.shown;
  EXPECT_LE(noticeAt - sentAt, 1000);
  std::printf("stop notice %lld ms after SIGINT\n", static_cast<long long>(noticeAt - sentAt));
  EXPECT_EQ(run.status, 130);
  EXPECT_NE(terminal.shown.find("interrupted: the keyboard locks are off again"), std::string::npos) << terminal.shown;
  EXPECT_EQ(observer_.Read(), (LockLevels{false, false, false}));
}

// Ctrl+Z during the signal (the terminal sends SIGTSTP): within a second the
// live line says that the signal cannot pause; the signal goes on to its end
// and the job stops only once the result line is on the terminal, with
// every indicator off; after fg (SIGCONT) the run ends with status 0 and the
// key device read the whole message.
TEST_F(MorvaneOnX11Test, CtrlZDuringTheSignalIsAnsweredAndTheJobStopsAfterTheResult) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  const LockLevels preset{false, false, false};
  Preset(preset);
  const std::vector<std::string> arguments = {"4", "s", "0", "n", "20", "t"};
  int64_t askedAt = 0;
  int64_t answeredAt = 0;
  bool stopped = false;
  std::string shownAtStop;
  LockLevels levelsAtStop{true, true, true};
  RunOptions options;
  options.errFd = terminal.side();
  options.ownProcessGroup = true;
  options.whileRunning = [&](pid_t pid) {
    terminal.Read();
    const bool started = StartPatternSeen(observer_);
    if (askedAt == 0 && started) {
      kill(pid, SIGTSTP);
      askedAt = MonotonicMs();
    }
    if (askedAt != 0 && answeredAt == 0 && terminal.shown.find("cannot pause") != std::string::npos) {
      answeredAt = MonotonicMs();
    }
    siginfo_t info{};
    if (!stopped && waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      stopped = true;
      terminal.Read();
      shownAtStop = terminal.shown;
      levelsAtStop = observer_.Read();
      kill(pid, SIGCONT);
    }
  };
  const ProcessResult run =
      RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  terminal.Read();
  ASSERT_NE(askedAt, 0) << terminal.shown;
  ASSERT_NE(answeredAt, 0) << terminal.shown;
  EXPECT_LE(answeredAt - askedAt, 1000);
  std::printf("Ctrl+Z answered %lld ms after SIGTSTP\n", static_cast<long long>(answeredAt - askedAt));
  EXPECT_NE(terminal.shown.find("  cannot pause: the signal ends by itself in about "), std::string::npos);
  ASSERT_TRUE(stopped) << "the job never stopped";
  EXPECT_NE(shownAtStop.find(WrapText(kSignalOutNote)), std::string::npos) << "stopped before the result line";
  EXPECT_EQ(levelsAtStop, (LockLevels{false, false, false}));
  EXPECT_EQ(run.status, 0);
  const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 20), preset);
  EXPECT_TRUE(reception.complete);
  EXPECT_EQ(reception.bytes, MessageOf(arguments));
}

// The contact written first on a 50-column terminal: the line that says how
// it was read and what to write instead comes before any light changes,
// then the pause; every line fits 50 columns with no word broken, and the
// countdown redraws in place (never a line end between its states).
TEST_F(MorvaneOnX11Test, ContactFirstIsNamedOnANarrowTerminal) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  terminal.SetColumns(50);
  const LockLevels preset{false, false, false};
  Preset(preset);
  bool shownBeforeFirstChange = false;
  RunOptions options;
  options.errFd = terminal.side();
  options.whileRunning = [&](pid_t) {
    terminal.Read();
    if (observer_.samples().empty()) {
      shownBeforeFirstChange = terminal.shown.find("'0 a' is code 0") != std::string::npos;
    }
  };
  const ProcessResult run = RunMorvaneProcess({"0", "a", "1", "b", "4", "n", "5", "t"},
                                              HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  terminal.Read();
  const std::string& shown = terminal.shown;
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(shownBeforeFirstChange) << shown;
  EXPECT_GE(run.wallMs, 4500) << "no pause";
  std::string joined;
  std::istringstream lines(shown);
  std::string line;
  while (std::getline(lines, line)) {
    const auto [text, column] = TerminalLine(line);
    EXPECT_LE(text.size(), 50u) << text;
    joined += " " + text.substr(text.find_first_not_of(' ') == std::string::npos ? 0 : text.find_first_not_of(' '));
  }
  for (const std::string& said :
       {std::string("'0 a' is code 0 with the flag a (left Alt): to send the key a on a contact, write 'a n'"),
        std::string("'1 b' is a bounce time of 1 ms: to send the key b on a contact, write 'b n'")}) {
    EXPECT_NE(joined.find(said), std::string::npos) << said << "\nin:" << joined;
  }
  const size_t firstCount = shown.find("starting in");
  const size_t lastCount = shown.rfind("starting in");
  ASSERT_NE(firstCount, std::string::npos) << shown;
  EXPECT_LT(firstCount, lastCount) << "the countdown was drawn once";
  EXPECT_EQ(shown.find('\n', firstCount), shown.find('\n', lastCount)) << "a line end between countdown states";
}

// On the server's German and French layouts the table on a terminal names
// the layout and what the keys type there, and the letter line pauses the
// signal; the US layout says nothing of layouts; off a terminal nothing
// changes. --keys z on a terminal says that z types y on the German layout.
TEST_F(MorvaneOnX11Test, TheTableSpeaksTheServersLayout) {
  const struct {
    const char* layout;
    std::vector<std::string> arguments;
    std::string note;
    std::string difference;
  } cases[] = {
      {"de",
       {"z", "n", "0", "n", "10", "t"},
       "  contact 0 closes: z, types y here (layout de)\n",
       "  'z' types y on this layout; to type z, write 'y'\n"},
      {"fr",
       {"a", "n", "0", "n", "10", "t"},
       "  contact 0 closes: a, types q here (layout fr)\n",
       "  'a' types q on this layout; to type a, write 'q'\n"},
      {"us", {"z", "n", "0", "n", "10", "t"}, "", ""},
  };
  const LockLevels preset{false, false, false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    std::string error;
    ASSERT_TRUE(server_.SetLayout(c.layout, error)) << error;
    Preset(preset);
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.open());
    RunOptions options;
    options.errFd = terminal.side();
    options.whileRunning = [&](pid_t) { terminal.Read(); };
    const ProcessResult run =
        RunMorvaneProcess(c.arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
    terminal.Read();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 10), preset).complete);
    const std::string& shown = terminal.shown;
    if (c.note.empty()) {
      EXPECT_EQ(shown.find("layout"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("otherwise than typed"), std::string::npos) << shown;
    } else {
      const std::string block = std::string("keyboard layout: ") + c.layout +
                                " (from the X server); key names are US positions:\n" + c.note +
                                "what the device gets otherwise than typed:\n" + c.difference;
      EXPECT_NE(shown.find("step time 10 ms\n" + block), std::string::npos) << shown;
      EXPECT_GE(run.wallMs, 4500);  // the pause
    }
    // Off a terminal: the output it always had.
    const ProcessResult plain =
        RunMorvaneProcess(c.arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_);
    observer_.TakeSamples();
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "");
  }

  std::string error;
  ASSERT_TRUE(server_.SetLayout("de", error)) << error;
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  RunOptions options;
  options.errFd = terminal.side();
  const ProcessResult keys =
      RunMorvaneProcess({"--keys", "z"}, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  EXPECT_EQ(keys.status, 0);
  EXPECT_EQ(keys.out.rfind("keyboard layout: de (from the X server); key names are US positions\n", 0), 0u) << keys.out;
  EXPECT_NE(keys.out.find("\n  z                    29  0x1d  KEY_Z  types y\n"), std::string::npos) << keys.out;
  EXPECT_NE(keys.out.find("\n  y                    28  0x1c  KEY_Y  types z\n"), std::string::npos) << keys.out;
}

// A pasted command line that carries its own terminal sequences, to clear
// the screen and draw a table of its own over the preview: the terminal
// gets them as printable text, every byte of it ASCII from 0x20 to 0x7E but
// the line ends and the live line's carriage returns, and the lines on what
// differs are there. Ctrl+C in the pause leaves every light as it was.
TEST_F(MorvaneOnX11Test, AForgedPreviewShowsItsEscapes) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.open());
  const LockLevels preset{false, false, false};
  Preset(preset);
  const std::string forged =
      "20\x1b[0m\x1b[H\x1b[2Jthe key device will get, through the keyboard lights:\r\n"
      "  contact 0: press enter, release nothing\a";
  bool sent = false;
  RunOptions options;
  options.errFd = terminal.side();
  options.whileRunning = [&](pid_t pid) {
    terminal.Read();
    if (!sent && terminal.shown.find("starting in") != std::string::npos) {
      kill(pid, SIGINT);
      sent = true;
    }
  };
  const ProcessResult run = RunMorvaneProcess({"r", "g", "0", "n", forged, "t"},
                                              HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
  terminal.Read();
  EXPECT_EQ(run.status, 130);
  EXPECT_TRUE(observer_.TakeSamples().empty()) << "an indicator changed";
  const std::string& shown = terminal.shown;
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || byte == '\r' || (byte >= 0x20 && byte <= 0x7E)) << "byte " << int{byte};
  }
  // The lines as written, before the terminal's width wrapped them.
  std::string lines;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\n' || lines.empty() || lines.back() == '\n') {
      lines += shown[i];
      continue;
    }
    size_t next = i + 1;
    while (next < shown.size() && shown[next] == ' ') ++next;
    // A wrapped line goes on indented two more than its start.
    if (next - i - 1 > 2) {
      lines += ' ';
      i = next - 1;
    } else {
      lines += '\n';
    }
  }
  EXPECT_NE(lines.find("  contact 0: press left GUI+r, release nothing\n"), std::string::npos) << shown;
  EXPECT_NE(lines.find("what the device gets otherwise than typed:\n"
                       "  '20\\x1b[0m\\x1b[H\\x1b[2Jthe key device will get, through the k...' (110 bytes) "
                       "is read as 20: '\\x1b[0m\\x1b[H\\x1b[2Jthe key device will get, through the key...' "
                       "(108 bytes) after the digits is ignored"),
            std::string::npos)
      << lines;
}

// Started without standard output and error, or without all three standard
// descriptors: the X server's connection must not take their numbers, or
// the debug lines would go into it. The key device reads the whole message.
TEST_F(MorvaneOnX11Test, ClosedStandardDescriptorsGetNothingOfTheRun) {
  const std::vector<std::string> arguments = {"4", "sd", "0", "n", "5", "t"};
  for (const std::vector<int>& closed : {std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size() == 2 ? "1 and 2 closed" : "0 to 2 closed");
    const LockLevels preset{false, false, false};
    Preset(preset);
    RunOptions options;
    options.closed = closed;
    // A debug line in the X connection can leave morvane waiting for a
    // reply that never comes.
    const int64_t start = MonotonicMs();
    options.whileRunning = [start](pid_t pid) {
      if (MonotonicMs() - start > 20000) kill(pid, SIGKILL);
    };
    options.mayBeKilled = true;
    const ProcessResult run =
        RunMorvaneProcess(arguments, HostEnvironment({"DISPLAY=" + server_.display()}), observer_, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.killedBy, 0) << "morvane hung";
    const LedReception reception = DecodeLedTimeline(TimelineOf(preset, observer_.TakeSamples(), 5), preset);
    EXPECT_TRUE(reception.complete);
    EXPECT_FALSE(reception.disturbed) << reception.disturbance;
    EXPECT_EQ(reception.bytes, MessageOf(arguments));
    // Whatever a hung run left on: the next case starts from the preset.
    observer_.Set(preset);
  }
}

}  // namespace
}  // namespace morvane
