#include "platform/x11/host_x11.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Status, Bool) clash with its names.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/sigusr1_interrupter.h"
#include "testing/test_support.h"
#include "testing/weston_xwayland.h"
#include "testing/x11_indicator_observer.h"
#include "testing/x11_test_fixture.h"
#include "testing/xvfb_server.h"

namespace morvane {
namespace {

std::vector<LockLevels> LevelsOf(const std::vector<IndicatorSample>& samples) {
  std::vector<LockLevels> levels;
  levels.reserve(samples.size());
  for (const IndicatorSample& sample : samples) levels.push_back(sample.levels);
  return levels;
}

std::string LevelsListText(const std::vector<LockLevels>& list) {
  std::string text;
  for (const LockLevels& levels : list) text += "[" + LevelsText(levels) + "] ";
  return text;
}

class X11HostTest : public PrivateX11Test {
 protected:
  std::unique_ptr<KeyboardHost> OpenHost() {
    std::string whyNot;
    std::unique_ptr<KeyboardHost> host = OpenX11KeyboardHost({}, whyNot, server_.display().c_str());
    EXPECT_NE(host, nullptr) << whyNot;
    return host;
  }

  // What the observer saw of everything the host sent so far. The host's
  // GetKeyState is a round trip on the host's own connection, so the server
  // has handled the host's requests when it returns.
  std::vector<LockLevels> Seen(KeyboardHost& host) {
    host.GetKeyState(kVkScroll);
    observer_.SyncAndCollect();
    return LevelsOf(observer_.TakeSamples());
  }
};

TEST_F(X11HostTest, GetKeyStateReportsEachLockIndicator) {
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  const LockLevels presets[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true},
  };
  for (const LockLevels& preset : presets) {
    observer_.Set(preset);
    SCOPED_TRACE(LevelsText(preset));
    EXPECT_EQ(host->GetKeyState(kVkCapital), preset.caps ? 1 : 0);
    EXPECT_EQ(host->GetKeyState(kVkNumLock), preset.num ? 1 : 0);
    EXPECT_EQ(host->GetKeyState(kVkScroll), preset.scroll ? 1 : 0);
    EXPECT_EQ(host->GetKeyState(0x41), 0);
  }
}

// Every key-down record flips its lock at once, in record order; the key-up
// records of the same keys change nothing.
TEST_F(X11HostTest, KeyDownFlipsInRecordOrderAndKeyUpChangesNothing) {
  struct Case {
    LockLevels preset;
    std::vector<uint16_t> keys;
    std::vector<LockLevels> afterEachRecord;
  };
  const Case cases[] = {
      {{false, false, false},
       {kVkScroll, kVkCapital, kVkNumLock},
       {{false, false, true}, {true, false, true}, {true, true, true}}},
      {{true, true, true},
       {kVkScroll, kVkCapital, kVkNumLock},
       {{true, true, false}, {false, true, false}, {false, false, false}}},
      {{false, true, false},
       {kVkCapital, kVkNumLock, kVkScroll},
       {{true, true, false}, {true, false, false}, {true, false, true}}},
      {{true, false, true}, {kVkScroll, kVkNumLock}, {{true, false, false}, {true, true, false}}},
      {{false, false, false}, {kVkNumLock}, {{false, true, false}}},
  };
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE("preset " + LevelsText(c.preset));
    observer_.Set(c.preset);
    observer_.SyncAndCollect();
    observer_.TakeSamples();
    std::vector<KeyboardRecord> down;
    std::vector<KeyboardRecord> up;
    for (uint16_t key : c.keys) {
      down.push_back(Down(key));
      up.push_back(Up(key));
    }
    const auto count = static_cast<unsigned>(c.keys.size());
    EXPECT_EQ(host->SendInput(count, down.data(), sizeof(KeyboardRecord)), count);
    const std::vector<LockLevels> seen = Seen(*host);
    EXPECT_EQ(seen, c.afterEachRecord) << LevelsListText(seen);
    EXPECT_EQ(host->SendInput(count, up.data(), sizeof(KeyboardRecord)), count);
    EXPECT_EQ(Seen(*host), std::vector<LockLevels>{});
    EXPECT_EQ(observer_.Read(), c.afterEachRecord.back());
  }
}

// The host applies records up to the first one it cannot, and says how many.
TEST_F(X11HostTest, StopsAtTheFirstRecordItCannotApply) {
  KeyboardRecord mouse = Down(kVkCapital);
  mouse.type = 0;
  KeyboardRecord unicode = Down(kVkCapital);
  unicode.flags = 0x0004;
  struct Case {
    const char* name;
    std::vector<KeyboardRecord> records;
    int recordSize;
    unsigned applied;
    std::vector<LockLevels> seen;
  };
  const Case cases[] = {
      {"letter key",
       {Down(kVkScroll), Down(0x41), Down(kVkCapital)},
       sizeof(KeyboardRecord),
       1,
       {{false, false, true}}},
      {"mouse record", {Down(kVkNumLock), mouse}, sizeof(KeyboardRecord), 1, {{false, true, false}}},
      {"unknown flag", {unicode, Down(kVkScroll)}, sizeof(KeyboardRecord), 0, {}},
      {"record size", {Down(kVkScroll)}, sizeof(KeyboardRecord) - 1, 0, {}},
  };
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    observer_.Set({false, false, false});
    observer_.SyncAndCollect();
    observer_.TakeSamples();
    EXPECT_EQ(host->SendInput(static_cast<unsigned>(c.records.size()), c.records.data(), c.recordSize), c.applied);
    EXPECT_EQ(Seen(*host), c.seen);
  }
}

// Num Lock is set through whatever modifier the keymap gives it; Mod2 is
// only the usual one.
TEST_F(X11HostTest, NumLockUsesTheModifierOfTheKeymap) {
  Display* display = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(display, nullptr);
  XModifierKeymap* map = XGetModifierMapping(display);
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  ASSERT_NE(numLock, 0);
  map = XDeleteModifiermapEntry(map, numLock, Mod2MapIndex);
  map = XInsertModifiermapEntry(map, numLock, Mod3MapIndex);
  ASSERT_EQ(XSetModifierMapping(display, map), MappingSuccess);
  XFreeModifiermap(map);
  XCloseDisplay(display);

  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  const KeyboardRecord down[] = {Down(kVkNumLock)};
  ASSERT_EQ(host->SendInput(1, down, sizeof(KeyboardRecord)), 1u);
  EXPECT_EQ(Seen(*host), (std::vector<LockLevels>{{false, true, false}}));
  EXPECT_EQ(observer_.LockedModifiers(), static_cast<unsigned>(Mod3Mask));
  EXPECT_EQ(host->GetKeyState(kVkNumLock), 1);
}

// A server that goes away mid-signal leaves a host that refuses every batch
// and reports every lock off, and the process running.
TEST_F(X11HostTest, ServerGoneLeavesTheHostRefusingInput) {
  XvfbServer doomed;
  std::string error;
  ASSERT_TRUE(doomed.Start(error)) << error;
  std::string whyNot;
  std::unique_ptr<KeyboardHost> host = OpenX11KeyboardHost({}, whyNot, doomed.display().c_str());
  ASSERT_NE(host, nullptr) << whyNot;
  const KeyboardRecord down[] = {Down(kVkScroll), Down(kVkCapital)};
  ASSERT_EQ(host->SendInput(2, down, sizeof(KeyboardRecord)), 2u);
  EXPECT_EQ(host->GetKeyState(kVkCapital), 1);
  doomed.Stop();
  EXPECT_EQ(host->SendInput(2, down, sizeof(KeyboardRecord)), 0u);
  EXPECT_EQ(host->SendInput(2, down, sizeof(KeyboardRecord)), 0u);
  EXPECT_EQ(host->GetKeyState(kVkCapital), 0);
  host->Sleep(1);
  host.reset();
  // The fixture's server never saw any of it.
  EXPECT_EQ(observer_.Read(), (LockLevels{false, false, false}));
}

// Another client of the display, as a desktop tool would be: locks Shift,
// which has an indicator of its own, and turns on the Compose indicator.
void ChangeOtherModifiersAndIndicators(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.c_str());
  ASSERT_NE(display, nullptr);
  XkbLockModifiers(display, XkbUseCoreKbd, ShiftMask, ShiftMask);
  XkbSetNamedIndicator(display, XInternAtom(display, "Compose", False), True, True, False, nullptr);
  XCloseDisplay(display);
}

// Makes the server ignore every request to set the Scroll Lock indicator
// (its map forbids explicit changes), as some keymaps do.
void IgnoreScrollLockRequests(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.c_str());
  ASSERT_NE(display, nullptr);
  XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
  ASSERT_NE(keyboard, nullptr);
  ASSERT_EQ(XkbGetIndicatorMap(display, XkbAllIndicatorsMask, keyboard), Success);
  ASSERT_EQ(XkbGetNames(display, XkbIndicatorNamesMask, keyboard), Success);
  const Atom scrollLock = XInternAtom(display, "Scroll Lock", False);
  unsigned which = 0;
  for (int bit = 0; bit < XkbNumIndicators; ++bit) {
    if (keyboard->names->indicators[bit] != scrollLock) continue;
    keyboard->indicators->maps[bit].flags |= XkbIM_NoExplicit;
    which = 1u << bit;
  }
  ASSERT_NE(which, 0u);
  XkbSetIndicatorMap(display, which, keyboard);
  XkbFreeKeyboard(keyboard, 0, True);
  XCloseDisplay(display);
}

// Something another client does to the display (may be null).
using Meddling = std::function<void(IndicatorObserver& observer, const std::string& display)>;

Meddling Press(Lock lock, int times = 1) {
  return [lock, times](IndicatorObserver& observer, const std::string&) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(observer.PressKey(lock)) << "no XTEST";
  };
}

struct DisturbanceCase {
  const char* name;
  Meddling beforeReads;
  std::vector<uint16_t> reads;  // the locks GetKeyState reads first
  Meddling afterCheck;          // after a CheckDisturbance that finds nothing
  std::vector<uint16_t> batch;  // then one key-down batch and its key-up
  Meddling afterBatch;
  Disturbance expected;
};

void PrintTo(const DisturbanceCase& c, std::ostream* out) { *out << c.name; }

class X11DisturbanceTest : public X11HostTest, public ::testing::WithParamInterface<DisturbanceCase> {};

// The host tells a lock changed by someone else, even when changed back,
// from its own changes and from changes it has no business with; and a
// batch the server ignored from both. It keeps saying so, and reports the
// server's real levels.
TEST_P(X11DisturbanceTest, ReportsWhatChangedTheLocks) {
  const DisturbanceCase& c = GetParam();
  const std::string& display = server_.display();
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  if (c.beforeReads) c.beforeReads(observer_, display);
  for (const uint16_t key : c.reads) host->GetKeyState(key);
  ASSERT_EQ(host->CheckDisturbance(), Disturbance::kNone);
  if (c.afterCheck) c.afterCheck(observer_, display);
  std::vector<KeyboardRecord> down;
  std::vector<KeyboardRecord> up;
  for (const uint16_t key : c.batch) {
    down.push_back(Down(key));
    up.push_back(Up(key));
  }
  const auto count = static_cast<unsigned>(c.batch.size());
  ASSERT_EQ(host->SendInput(count, down.data(), sizeof(KeyboardRecord)), count);
  ASSERT_EQ(host->SendInput(count, up.data(), sizeof(KeyboardRecord)), count);
  if (c.afterBatch) c.afterBatch(observer_, display);
  EXPECT_EQ(host->CheckDisturbance(), c.expected);
  host->Sleep(1);
  EXPECT_EQ(host->CheckDisturbance(), c.expected);
  const LockLevels real = observer_.Read();
  EXPECT_EQ(host->GetKeyState(kVkCapital), real.caps ? 1 : 0);
  EXPECT_EQ(host->GetKeyState(kVkNumLock), real.num ? 1 : 0);
  EXPECT_EQ(host->GetKeyState(kVkScroll), real.scroll ? 1 : 0);
}

std::vector<uint16_t> AllLocks() { return {kVkCapital, kVkNumLock, kVkScroll}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, X11DisturbanceTest,
    ::testing::Values(
        DisturbanceCase{
            "own_batch_only", {}, AllLocks(), {}, {kVkScroll, kVkCapital, kVkNumLock}, {}, Disturbance::kNone},
        DisturbanceCase{"caps_key_after_batch",
                        {},
                        AllLocks(),
                        {},
                        {kVkScroll, kVkNumLock},
                        Press(Lock::kCaps),
                        Disturbance::kStrayChange},
        DisturbanceCase{
            "num_key_twice", {}, AllLocks(), {}, {kVkScroll}, Press(Lock::kNum, 2), Disturbance::kStrayChange},
        DisturbanceCase{"scroll_set_and_back_by_another_client",
                        {},
                        AllLocks(),
                        {},
                        {kVkScroll},
                        [](IndicatorObserver& observer, const std::string&) {
                          const LockLevels before = observer.Read();
                          LockLevels flipped = before;
                          flipped.scroll = !before.scroll;
                          observer.Set(flipped);
                          observer.Set(before);
                        },
                        Disturbance::kStrayChange},
        // The batch flips Caps Lock from the levels the check read; the
        // press already left it there, so only the press's event tells.
        DisturbanceCase{"caps_key_between_check_and_batch",
                        {},
                        AllLocks(),
                        Press(Lock::kCaps),
                        {kVkCapital},
                        {},
                        Disturbance::kStrayChange},
        DisturbanceCase{
            "caps_key_before_the_reads", Press(Lock::kCaps), AllLocks(), {}, {kVkScroll}, {}, Disturbance::kNone},
        DisturbanceCase{"num_key_never_read_or_set",
                        {},
                        {kVkCapital, kVkScroll},
                        {},
                        {kVkScroll, kVkCapital},
                        Press(Lock::kNum),
                        Disturbance::kNone},
        DisturbanceCase{
            "other_modifiers_and_indicators",
            {},
            AllLocks(),
            {},
            {kVkScroll, kVkNumLock},
            [](IndicatorObserver&, const std::string& display) { ChangeOtherModifiersAndIndicators(display); },
            Disturbance::kNone},
        DisturbanceCase{"scroll_ignored_by_the_server",
                        [](IndicatorObserver&, const std::string& display) { IgnoreScrollLockRequests(display); },
                        AllLocks(),
                        {},
                        {kVkScroll},
                        {},
                        Disturbance::kNotApplied},
        // Caps Lock's event, after the ignored request, shows Scroll Lock
        // still off: not someone else's doing.
        DisturbanceCase{"scroll_ignored_caps_applied",
                        [](IndicatorObserver&, const std::string& display) { IgnoreScrollLockRequests(display); },
                        AllLocks(),
                        {},
                        {kVkScroll, kVkCapital},
                        {},
                        Disturbance::kNotApplied}),
    [](const ::testing::TestParamInfo<DisturbanceCase>& param) { return std::string(param.param.name); });

struct StrayScrollCase {
  const char* name;
  std::string beforeOpen;  // what happens before the host opens the display
  // Then, in order: h the host flips Scroll Lock, n the host flips Num Lock,
  // s another client flips Scroll Lock, c another client flips Caps Lock,
  // k the Scroll Lock key pressed (XTest), which changes no indicator on
  // Xvfb's keymap.
  std::string steps;
  int expected;
};

void PrintTo(const StrayScrollCase& c, std::ostream* out) { *out << c.name; }

class X11StrayScrollTest : public X11HostTest, public ::testing::WithParamInterface<StrayScrollCase> {
 protected:
  void Step(char step, KeyboardHost* host) {
    const auto flip = [this](bool LockLevels::*lock) {
      LockLevels levels = observer_.Read();
      levels.*lock = !(levels.*lock);
      observer_.Set(levels);
    };
    const auto press = [host](uint16_t key) {
      const KeyboardRecord down[] = {Down(key)};
      const KeyboardRecord up[] = {Up(key)};
      ASSERT_EQ(host->SendInput(1, down, sizeof(KeyboardRecord)), 1u);
      ASSERT_EQ(host->SendInput(1, up, sizeof(KeyboardRecord)), 1u);
    };
    switch (step) {
      case 'h':
        press(kVkScroll);
        break;
      case 'n':
        press(kVkNumLock);
        break;
      case 's':
        flip(&LockLevels::scroll);
        break;
      case 'c':
        flip(&LockLevels::caps);
        break;
      case 'k':
        ASSERT_TRUE(observer_.PressKey(Lock::kScroll)) << "no XTEST";
        break;
      default:
        FAIL() << "unknown step " << step;
    }
  }
};

// The host counts the Scroll Lock changes that its own batches did not
// make, from its opening on, and only Scroll Lock's.
TEST_P(X11StrayScrollTest, CountsOthersScrollLockChanges) {
  const StrayScrollCase& c = GetParam();
  for (const char step : c.beforeOpen) Step(step, nullptr);
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  host->GetKeyState(kVkScroll);
  for (const char step : c.steps) Step(step, host.get());
  EXPECT_EQ(host->StrayScrollChanges(), c.expected);
  EXPECT_EQ(host->StrayScrollChanges(), c.expected) << "asked again";
}

INSTANTIATE_TEST_SUITE_P(Cases, X11StrayScrollTest,
                         ::testing::Values(StrayScrollCase{"own_batches_only", "", "hhnh", 0},
                                           StrayScrollCase{"another_client_on_and_off", "", "ss", 2},
                                           StrayScrollCase{"between_own_batches", "", "hshnh", 1},
                                           StrayScrollCase{"before_the_host_opened", "ss", "h", 0},
                                           StrayScrollCase{"other_locks_only", "", "hcnc", 0},
                                           StrayScrollCase{"key_that_changes_no_indicator", "", "hk", 0}),
                         [](const ::testing::TestParamInfo<StrayScrollCase>& param) {
                           return std::string(param.param.name);
                         });

// Once a stop is raised, a signal (as the one that raised it) ends a Sleep
// at once, while a Hold still waits its whole time.
TEST_F(X11HostTest, HoldOutlastsAStopThatEndsASleep) {
  StopRequest stop;
  std::string whyNot;
  std::unique_ptr<KeyboardHost> host =
      OpenX11KeyboardHost(KeyboardHostRequest{&stop, {}}, whyNot, server_.display().c_str());
  ASSERT_NE(host, nullptr) << whyNot;
  stop.Raise(130);
  struct Case {
    const char* name;
    bool hold;
    uint32_t waitMs;
  };
  for (const Case& c : {Case{"sleep", false, 20'000}, Case{"hold", true, 300}}) {
    SCOPED_TRACE(c.name);
    // As in the clean-up: a key-down batch, whose waits count from when the
    // server applied it, then the wait.
    const int64_t start = MonotonicMs();
    const KeyboardRecord down[] = {Down(kVkScroll)};
    ASSERT_EQ(host->SendInput(1, down, sizeof(KeyboardRecord)), 1u);
    int64_t waited = 0;
    {
      const Sigusr1Interrupter interrupter(std::chrono::milliseconds(30));
      if (c.hold) {
        host->Hold(c.waitMs);
      } else {
        host->Sleep(c.waitMs);
      }
      waited = MonotonicMs() - start;
    }
    if (c.hold) {
      EXPECT_GE(waited, int64_t{c.waitMs});
    } else {
      EXPECT_LT(waited, int64_t{c.waitMs});
    }
  }
}

// XWayland's lock states reach no keyboard (the Wayland compositor drives
// them): the host declines its display and says why, where an Xvfb display
// opens (the tests above).
TEST(X11HostOpenTest, DeclinesXWayland) {
  WestonXwayland weston;
  std::string error;
  ASSERT_TRUE(weston.Start(error)) << error;
  std::string whyNot;
  EXPECT_EQ(OpenX11KeyboardHost({}, whyNot, weston.display().c_str()), nullptr);
  EXPECT_EQ(whyNot, "X display " + weston.display() + " is XWayland, whose lock states reach no keyboard");
}

TEST(X11HostOpenTest, NamesTheDisplayItCannotOpen) {
  std::string whyNot;
  EXPECT_EQ(OpenX11KeyboardHost({}, whyNot, ":65000"), nullptr);
  EXPECT_EQ(whyNot, "cannot open X display :65000");
}

}  // namespace
}  // namespace morvane
