#include "keycheck/key_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "sim/simulated_key_source.h"
#include "sim/simulated_run.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

constexpr int32_t kA = 0x04;
constexpr int32_t kB = 0x05;
constexpr int32_t kLeftShift = 0xE1;

void Tap(std::vector<KeyEvent>& events, int32_t usage, uint64_t timeMs, const char* keyboard = "pad") {
  events.push_back(KeyAt(KeyMotion::kDown, usage, timeMs, keyboard));
  events.push_back(KeyAt(KeyMotion::kUp, usage, timeMs + 30, keyboard));
}

struct CheckRun {
  SimulatedKeySourceState keys;
  CapturingConsole console;
  int status = -1;

  void Start(std::vector<std::string> arguments, uint32_t idleMs = kKeyCheckIdleMs) {
    arguments.insert(arguments.begin(), {"morvane", "check"});
    DriverEnvironment environment;
    environment.makeLibrary = [] { return std::unique_ptr<CVarnel>(); };
    environment.openKeySource = [this](const KeyboardHostRequest& request, std::string&) -> std::unique_ptr<KeySource> {
      return std::make_unique<SimulatedKeySource>(keys, request.stop);
    };
    environment.checkIdleMs = idleMs;
    environment.console = &console;
    status = RunMorvane(arguments, environment).status;
  }
};

// Once the first contact came, only its keyboard counts: another
// keyboard's keys change nothing, and the source is told to keep only it.
TEST(KeyCheckTest, OnlyTheFirstContactsKeyboardCounts) {
  CheckRun run;
  Tap(run.keys.events, kA, 1000, "pad");
  Tap(run.keys.events, kLeftShift, 1500, "laptop");
  Tap(run.keys.events, kA, 1600, "laptop");
  Tap(run.keys.events, kB, 2000, "pad");
  run.Start({"a", "n", "0", "n", "b", "n", "0", "n"});
  EXPECT_EQ(run.status, 0) << run.console.out;
  EXPECT_EQ(run.keys.keptKeyboard, "pad");
  EXPECT_NE(run.console.out.find("the key device is the keyboard \"pad\" (--keyboard 'pad')"), std::string::npos);
  EXPECT_NE(run.console.out.find("contact 1 closes: b; opens: nothing; no repeat; as asked\n"), std::string::npos)
      << run.console.out;
}

// A name with a quote in it: the --keyboard words said are still one word
// for the shell.
TEST(KeyCheckTest, TheKeyDevicesNameIsSaidAsTheShellTakesItBack) {
  CheckRun run;
  Tap(run.keys.events, kA, 1000, "Bob's pad");
  run.Start({"a", "n"});
  EXPECT_EQ(run.status, 0) << run.console.out;
  EXPECT_NE(run.console.out.find("the key device is the keyboard \"Bob's pad\" (--keyboard 'Bob'\\''s pad')"),
            std::string::npos)
      << run.console.out;
}

// The first line names the source; the time without a key is the one set.
TEST(KeyCheckTest, NoKeyWithinTheTimeEndsWithStatusOne) {
  CheckRun run;
  run.Start({"a", "n"}, 5000);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console.out.rfind("reading the keys through the simulated key device;", 0), 0u) << run.console.out;
  EXPECT_NE(run.console.out.find("the check ends after 5 s without a key; Ctrl+C stops it\n"), std::string::npos);
  EXPECT_NE(run.console.out.find("no key for 5 s: the check ends\ncontact 0 was not checked\n"), std::string::npos)
      << run.console.out;
  EXPECT_EQ(run.keys.clockMs, 5000u);
}

TEST(KeyCheckTest, AStopEndsWithItsStatusAndAClosedSourceWithOne) {
  CheckRun stopped;
  stopped.keys.stopBefore = 0;
  stopped.keys.stopStatus = 143;
  stopped.Start({"a", "n"});
  EXPECT_EQ(stopped.status, 143);
  CheckRun closed;
  Tap(closed.keys.events, kA, 100);
  closed.keys.closesAtEnd = true;
  closed.Start({"a", "n", "0", "n", "b", "n"});
  EXPECT_EQ(closed.status, 1);
  EXPECT_NE(closed.console.out.find("the keys' source closed: the check ends\ncontact 1 was not checked\n"),
            std::string::npos)
      << closed.console.out;
}

// A terminal: the keys arrive typed; a contact whose press it cannot show
// gets its line at once and is not waited for.
TEST(KeyCheckTest, ATerminalSkipsWhatItCannotShow) {
  CheckRun run;
  run.keys.seesReleases = false;
  KeyEvent typed = KeyAt(KeyMotion::kTyped, kB, 1000, "");
  typed.modifiers = 0x02;
  run.keys.events.push_back(typed);
  run.Start({"leftshift", "n", "0", "n", "b", "S", "0", "n"});
  EXPECT_EQ(run.status, 0) << run.console.out;
  const std::string& out = run.console.out;
  EXPECT_NE(out.find("\"not seen here\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("contact 0 closes: left Shift alone: not seen here\npress contact 1 of 2\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("contact 1 closes: b with left Shift; opens: not seen here; no repeat; as asked, as far as "
                     "seen here\n"),
            std::string::npos)
      << out;
}

// From a terminal the release entry's key arrives typed after the press
// entry's, its modifier's side unseen; a release entry it cannot type is
// not waited for.
TEST(KeyCheckTest, ATerminalTakesTheNextTypedKeyForTheOpening) {
  CheckRun run;
  run.keys.seesReleases = false;
  run.keys.events.push_back(KeyAt(KeyMotion::kTyped, kA, 1000, ""));
  KeyEvent shiftedB = KeyAt(KeyMotion::kTyped, kB, 1200, "");
  shiftedB.modifiers = 0x02;
  run.keys.events.push_back(shiftedB);
  run.keys.events.push_back(KeyAt(KeyMotion::kTyped, kB, 2000, ""));
  run.Start({"a", "n", "b", "S", "b", "n", "f13", "n"});
  EXPECT_EQ(run.status, 0) << run.console.out;
  EXPECT_NE(run.console.out.find("contact 0 closes: a; opens: b with left Shift; no repeat; as asked\n"),
            std::string::npos)
      << run.console.out;
  EXPECT_NE(run.console.out.find("contact 1 closes: b; opens: not seen here; no repeat; as asked, as far as seen "
                                 "here\n"),
            std::string::npos)
      << run.console.out;
  EXPECT_LT(run.keys.clockMs, 2000u + kOpeningWaitMs);
}

// The pairs are read as a programming run reads them: an unknown name is
// refused before any key source opens.
TEST(KeyCheckTest, PairsAreRefusedAsInAProgrammingRun) {
  CheckRun run;
  run.keys.closesAtEnd = true;
  run.Start({"a", "n", "0", "n", "bee", "n"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console.out, "");
  EXPECT_EQ(run.console.err.rfind("unknown key name 'bee'", 0), 0u) << run.console.err;
  CheckRun settingsOnly;
  settingsOnly.Start({"30", "b"});
  EXPECT_EQ(settingsOnly.status, 1);
  EXPECT_EQ(settingsOnly.console.err, "the pairs give no contact to check: morvane check CODE FLAGS [CODE FLAGS]...\n");
}

TEST(KeyCheckTest, WithoutAKeySourceTheCheckSaysWhy) {
  DriverEnvironment environment;
  environment.makeLibrary = [] { return std::unique_ptr<CVarnel>(); };
  environment.openKeySource = [](const KeyboardHostRequest&, std::string& whyNot) -> std::unique_ptr<KeySource> {
    whyNot = "the X server: no X display\nthis terminal: standard input is no terminal";
    return nullptr;
  };
  CapturingConsole console;
  environment.console = &console;
  EXPECT_EQ(RunMorvane({"morvane", "CHECK"}, environment).status, 1);
  EXPECT_EQ(console.err,
            "no key source available:\n  the X server: no X display\n  this terminal: standard input is no "
            "terminal\n");
}

}  // namespace
}  // namespace morvane
