#include "sim/simulated_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

using Kind = IndicatorEvent::Kind;

TEST(SimulatedHostTest, KeyStateFollowsTheLocks) {
  SimulatedHostState state;
  state.locks[IndexOf(Lock::kNum)] = true;
  CallLog log;
  SimulatedHost host(state, log);
  EXPECT_EQ(host.GetKeyState(kVkCapital), 0);
  EXPECT_EQ(host.GetKeyState(kVkNumLock), 1);
  EXPECT_EQ(host.GetKeyState(kVkScroll), 0);
  EXPECT_EQ(host.GetKeyState(0x41), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"GetKeyState 0x14 -> 0", "GetKeyState 0x90 -> 1",
                                                   "GetKeyState 0x91 -> 0", "GetKeyState 0x41 -> 0"}));
}

// A lock flips at its key-down record only; each call ends with a batch end
// in the timeline, at the virtual time of the call in microseconds.
TEST(SimulatedHostTest, KeyDownFlipsAndTimelineRecordsIt) {
  SimulatedHostState state;
  state.locks[IndexOf(Lock::kCaps)] = true;
  CallLog log;
  SimulatedHost host(state, log);
  const KeyboardRecord down[] = {KeyRecord(kVkScroll, false), KeyRecord(kVkCapital, false), KeyRecord(0x41, false)};
  const KeyboardRecord up[] = {KeyRecord(kVkScroll, true), KeyRecord(kVkCapital, true), KeyRecord(0x41, true)};

  host.Sleep(5);
  EXPECT_EQ(host.SendInput(3, down, sizeof(KeyboardRecord)), 3u);
  EXPECT_TRUE(state.locks[IndexOf(Lock::kScroll)]);
  EXPECT_FALSE(state.locks[IndexOf(Lock::kCaps)]);
  host.Sleep(7);
  EXPECT_EQ(host.SendInput(2, up, sizeof(KeyboardRecord)), 2u);
  EXPECT_TRUE(state.locks[IndexOf(Lock::kScroll)]);
  EXPECT_FALSE(state.locks[IndexOf(Lock::kCaps)]);
  EXPECT_FALSE(state.locks[IndexOf(Lock::kNum)]);

  ASSERT_EQ(state.timeline.size(), 4u);
  const IndicatorEvent& scroll = state.timeline[0];
  EXPECT_EQ(scroll.kind, Kind::kChange);
  EXPECT_EQ(scroll.lock, Lock::kScroll);
  EXPECT_TRUE(scroll.on);
  EXPECT_EQ(scroll.timeUs, 5000u);
  const IndicatorEvent& caps = state.timeline[1];
  EXPECT_EQ(caps.kind, Kind::kChange);
  EXPECT_EQ(caps.lock, Lock::kCaps);
  EXPECT_FALSE(caps.on);
  EXPECT_EQ(state.timeline[2].kind, Kind::kBatchEnd);
  EXPECT_EQ(state.timeline[2].timeUs, 5000u);
  EXPECT_EQ(state.timeline[3].kind, Kind::kBatchEnd);
  EXPECT_EQ(state.timeline[3].timeUs, 12000u);

  EXPECT_EQ(state.clockMs, 12u);
  EXPECT_EQ(state.sleeps, (std::vector<uint32_t>{5, 7}));
  EXPECT_EQ(state.sendInputCalls, 2);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Sleep 5", "SendInput down 0x91 0x14 0x41 -> 3", "Sleep 7",
                                                   "SendInput up 0x91 0x14 -> 2"}));
}

TEST(SimulatedHostTest, RefusesFromTheChosenCallOn) {
  SimulatedHostState state;
  state.refuseFromCall = 2;
  CallLog log;
  SimulatedHost host(state, log);
  const KeyboardRecord down[] = {KeyRecord(kVkNumLock, false)};
  EXPECT_EQ(host.SendInput(1, down, sizeof(KeyboardRecord)), 1u);
  EXPECT_EQ(host.SendInput(1, down, sizeof(KeyboardRecord)), 0u);
  EXPECT_EQ(host.SendInput(1, down, sizeof(KeyboardRecord)), 0u);
  EXPECT_TRUE(state.locks[IndexOf(Lock::kNum)]);
  EXPECT_EQ(state.timeline.size(), 2u);  // the change and batch end of the first call
  EXPECT_EQ(state.sendInputCalls, 3);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"SendInput down 0x90 -> 1", "SendInput down 0x90 -> 0",
                                                   "SendInput down 0x90 -> 0"}));
}

// A key is down from its injected key-down record to its key-up; a refused
// call puts nothing down and lifts nothing.
TEST(SimulatedHostTest, TracksTheKeysDown) {
  SimulatedHostState state;
  state.refuseFromCall = 3;
  CallLog log;
  SimulatedHost host(state, log);
  const KeyboardRecord down[] = {KeyRecord(kVkScroll, false), KeyRecord(kVkNumLock, false)};
  const KeyboardRecord up[] = {KeyRecord(kVkScroll, true), KeyRecord(kVkNumLock, true)};
  host.SendInput(2, down, sizeof(KeyboardRecord));
  EXPECT_EQ(state.keysDown, (std::vector<uint16_t>{kVkScroll, kVkNumLock}));
  host.SendInput(1, up, sizeof(KeyboardRecord));
  EXPECT_EQ(state.keysDown, (std::vector<uint16_t>{kVkNumLock}));
  host.SendInput(1, up + 1, sizeof(KeyboardRecord));  // refused
  EXPECT_EQ(state.keysDown, (std::vector<uint16_t>{kVkNumLock}));
}

// Only a stray Scroll Lock change after Scroll Lock was read or changed is
// one the host saw; a keyboard gone is reported from its call on, before a
// stray change and after a batch not applied.
TEST(SimulatedHostTest, StagedDisturbances) {
  const struct {
    const char* what;
    std::vector<StrayChange> strays;
    int keyboardGoneFromCall;
    int ignoreFromCall;
    int strayScroll;
    Disturbance afterThirdCall;
  } cases[] = {
      {"nothing", {}, 0, 0, 0, Disturbance::kNone},
      {"Scroll before it is read", {{1, Lock::kScroll}}, 0, 0, 0, Disturbance::kNone},
      {"Scroll after it is read", {{2, Lock::kScroll}}, 0, 0, 1, Disturbance::kStrayChange},
      {"Scroll twice", {{2, Lock::kScroll}, {3, Lock::kScroll}}, 0, 0, 2, Disturbance::kStrayChange},
      {"Caps after it is changed", {{3, Lock::kCaps}}, 0, 0, 0, Disturbance::kStrayChange},
      {"Caps before it is changed", {{2, Lock::kCaps}}, 0, 0, 0, Disturbance::kNone},
      {"keyboard gone at call 3", {}, 3, 0, 0, Disturbance::kKeyboardGone},
      {"keyboard gone later", {}, 4, 0, 0, Disturbance::kNone},
      {"keyboard gone and a stray change", {{2, Lock::kScroll}}, 2, 0, 1, Disturbance::kKeyboardGone},
      {"keyboard gone and not applied", {}, 1, 1, 0, Disturbance::kNotApplied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedHostState state;
    state.strays = c.strays;
    state.keyboardGoneFromCall = c.keyboardGoneFromCall;
    state.ignoreFromCall = c.ignoreFromCall;
    CallLog log;
    SimulatedHost host(state, log);
    const KeyboardRecord down[] = {KeyRecord(kVkCapital, false)};
    host.Sleep(1);
    host.GetKeyState(kVkScroll);
    host.SendInput(1, down, sizeof(KeyboardRecord));
    EXPECT_EQ(host.StrayScrollChanges(), c.strayScroll);
    EXPECT_EQ(host.CheckDisturbance(), c.afterThirdCall);
  }
}

// A log that keeps nothing changes nothing else the host does.
TEST(SimulatedHostTest, LogThatKeepsNothing) {
  std::vector<SimulatedHostState> states(2);
  for (SimulatedHostState& state : states) state.strays.push_back({2, Lock::kNum});
  CallLog kept;
  CallLog dropped(false);
  for (size_t i = 0; i < states.size(); ++i) {
    StopRequest stop;
    states[i].interruptAtCall = 3;
    SimulatedHost host(states[i], i == 0 ? kept : dropped, &stop);
    const KeyboardRecord down[] = {KeyRecord(kVkNumLock, false), KeyRecord(kVkCapital, false)};
    host.GetKeyState(kVkNumLock);
    host.SendInput(2, down, sizeof(KeyboardRecord));
    host.Sleep(4);
    EXPECT_EQ(stop.Status(), 130);
  }
  EXPECT_EQ(kept.lines().size(), 5u);
  EXPECT_TRUE(dropped.lines().empty());
  for (const int lock : {0, 1, 2}) EXPECT_EQ(states[0].locks[lock], states[1].locks[lock]);
  EXPECT_EQ(states[0].timeline.size(), states[1].timeline.size());
  EXPECT_EQ(states[0].keysDown, states[1].keysDown);
  EXPECT_EQ(states[0].clockMs, states[1].clockMs);
}

TEST(SimulatedHostTest, VirtualKeyText) {
  EXPECT_EQ(VirtualKeyText(kVkCapital), "0x14");
  EXPECT_EQ(VirtualKeyText(kVkScroll), "0x91");
  EXPECT_EQ(VirtualKeyText(0x5), "0x05");
  EXPECT_EQ(VirtualKeyText(0xABC), "0xabc");
}

}  // namespace
}  // namespace morvane
