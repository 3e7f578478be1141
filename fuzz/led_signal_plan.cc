#include "fuzz/led_signal_plan.h"

#include <tuple>

namespace morvane {
namespace {

// A reason to stop, ordered by when the tool meets it: the call after
// which it stops, then the order at one point.
struct Stop {
  int call = 0;
  int rank = 0;  // 0 refusal, 1 interrupt, 2 not applied, 3 stray change
  SignalEnd end = SignalEnd::kSent;
  // The last call before the next byte's debug line is due: the line is
  // printed when its byte's first key-down is at most this.
  int reached = 0;

  bool operator<(const Stop& other) const { return std::tie(call, rank) < std::tie(other.call, other.rank); }
};

// The next key-down after call: key-downs fall on multiples of 4.
int NextKeyDown(int call) { return 4 * (call / 4 + 1); }

}  // namespace

int ReadCall(Lock lock) {
  switch (lock) {
    case Lock::kCaps:
      return 1;
    case Lock::kNum:
      return 2;
    case Lock::kScroll:
      return 3;
  }
  return 0;
}

LedSignalPlan PlanLedSignal(const SimulatedHostState& before, int length) {
  LedSignalPlan plan;
  plan.read = {before.locks[0], before.locks[1], before.locks[2]};
  for (const StrayChange& stray : before.strays) {
    // Host calls count from 1: a change "after call 0" never comes.
    if (stray.afterCall >= 1 && stray.afterCall < ReadCall(stray.lock)) {
      SetLevel(plan.read, stray.lock, !LevelOf(plan.read, stray.lock));
    }
  }
  plan.clearing = AnyOn(plan.read);
  plan.closingDownCall = plan.FirstSymbolCall(length);
  plan.lastCall = plan.closingDownCall + 2;
  return plan;
}

LedSignalStop PlanLedSignalStop(const SimulatedHostState& before, const LedSignalPlan& plan, int length) {
  const int closing = plan.closingDownCall;
  Stop first{plan.lastCall, 4, SignalEnd::kSent, plan.lastCall};
  auto consider = [&first](const Stop& stop) {
    if (stop < first) first = stop;
  };
  if (before.refuseFromCall > 0) {
    const int call = SendInputCall(before.refuseFromCall);
    // A refused closing key-up comes after a complete message.
    if (call < plan.lastCall) consider({call, 0, SignalEnd::kRefused, call});
  }
  if (before.interruptAtCall > 0 && before.interruptAtCall < closing) {
    consider({before.interruptAtCall, 1, SignalEnd::kInterrupted, before.interruptAtCall});
  }
  if (before.ignoreFromCall > 0) {
    const int call = SendInputCall(before.ignoreFromCall);
    if (call < closing) {
      consider({NextKeyDown(call) - 1, 2, SignalEnd::kNotApplied, NextKeyDown(call)});
    } else if (call == closing) {
      consider({closing + 1, 2, SignalEnd::kNotApplied, closing + 1});
    }
  }
  for (const StrayChange& stray : before.strays) {
    if (stray.afterCall >= ReadCall(stray.lock) && stray.afterCall < closing) {
      consider({NextKeyDown(stray.afterCall) - 1, 3, SignalEnd::kDisturbed, NextKeyDown(stray.afterCall)});
    }
  }

  LedSignalStop stop;
  stop.end = first.end;
  stop.callsMade = first.call;
  while (stop.bytesStarted < length && plan.FirstSymbolCall(stop.bytesStarted) <= first.reached) ++stop.bytesStarted;
  return stop;
}

}  // namespace morvane
