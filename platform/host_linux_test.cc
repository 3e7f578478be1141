// The real morvane executable on a private X server: the keyboard host it
// picks, and what a key device watching the indicators would read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/key_config.h"
#include "ledlink/led_message.h"
#include "sim/led_receiver.h"
#include "testing/x11_indicator_observer.h"
#include "testing/xvfb_server.h"

namespace morvane {
namespace {

struct ProcessResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
  int64_t wallMs = 0;
};

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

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

// Runs morvane with arguments and environment, recording the indicator
// events the observer gets while it runs.
ProcessResult RunMorvaneProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                                IndicatorObserver& observer) {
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
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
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

  const int64_t start = MonotonicMs();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, MORVANE_EXECUTABLE, &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << MORVANE_EXECUTABLE << ": " << std::strerror(spawned);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) observer.Collect(20);
  result.wallMs = MonotonicMs() - start;
  observer.SyncAndCollect();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = TakeFile(outPath);
  result.err = TakeFile(errPath);
  return result;
}

class MorvaneOnX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
    ASSERT_TRUE(observer_.Open(server_.display(), error)) << error;
  }

  // Presets the indicators and forgets the events that caused.
  void Preset(const IndicatorLevels& levels) {
    observer_.Set(levels);
    observer_.SyncAndCollect();
    observer_.TakeSamples();
  }

  XvfbServer server_;
  IndicatorObserver observer_;
};

struct SignalCase {
  const char* name;
  std::vector<std::string> arguments;  // all with step time 10 ms
  IndicatorLevels preset;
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
  EXPECT_EQ(reception.end, (IndicatorLevels{false, false, false}));
  EXPECT_EQ(observer_.Read(), (IndicatorLevels{false, false, false}));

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

// Where no keyboard host can be had, the run says why and presses nothing.
// Outside an X11 session, or when its display does not open, the evdev host
// is tried next; what it reports depends on the machine's event devices, so
// only the X11 part of the message is compared.
TEST_F(MorvaneOnX11Test, NoKeyboardHostMeansAMessageAndStatusOne) {
  struct Case {
    std::vector<std::string> environment;
    std::string reasonStart;
  };
  const Case cases[] = {
      {{}, "no X display (DISPLAY is not set); "},
      {{"DISPLAY="}, "no X display (DISPLAY is not set); "},
      {{"DISPLAY=:65000"}, "cannot open X display :65000; "},
      {{"DISPLAY=" + server_.display(), "WAYLAND_DISPLAY=wayland-0"},
       "a Wayland session, whose X server does not drive the keyboard indicators; "},
      {{"DISPLAY=" + server_.display(), "XDG_SESSION_TYPE=wayland"},
       "a Wayland session, whose X server does not drive the keyboard indicators; "},
  };
  const IndicatorLevels preset{true, false, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "no DISPLAY" : c.environment.back());
    Preset(preset);
    const ProcessResult run =
        RunMorvaneProcess({"4", "s", "0", "n", "10", "t"}, HostEnvironment(c.environment), observer_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("no keyboard host available: " + c.reasonStart, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(observer_.TakeSamples().size(), 0u);
    EXPECT_EQ(observer_.Read(), preset);
  }
}

}  // namespace
}  // namespace morvane
