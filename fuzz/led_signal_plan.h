// Where a keyboard-LED signal on the simulated host must stop, worked out
// from the host's starting state and what it stages, without looking at the
// tool's calls.
//
// The signal's host calls come in a fixed order, numbered from 1 the way the
// simulated host counts them: GetKeyState of Caps, Num and Scroll Lock
// (calls 1 to 3); then one press per batch, four calls each with its
// key-down on a multiple of 4 (key-down, hold, key-up, settle): the clearing
// batch when a lock was read on, the start pattern and four symbols per
// byte; last the closing batch's key-down, its 2 ms hold and its key-up.
//
// What stops it:
// - input refused from SendInput call R: at that call, with no clean-up;
//   the closing key-up refused changes nothing: the message is complete;
// - an interrupt during a call before the closing key-down: right after
//   that call;
// - a batch accepted but not applied (from SendInput call M on): before the
//   next key-down; a closing key-down not applied: after its hold;
// - a stray change to a lock after the call that read it, before the
//   closing key-down: before the next key-down. A change before the read is
//   what the signal starts from; one after the closing key-down comes after
//   a complete message.
// The first stop wins. At one point a refusal comes first (the call itself
// fails), then an interrupt (looked at after every call), then a batch not
// applied, then a stray change (the order the host reports them in).
#ifndef MORVANE_FUZZ_LED_SIGNAL_PLAN_H_
#define MORVANE_FUZZ_LED_SIGNAL_PLAN_H_

#include "ledlink/led_encoder.h"
#include "sim/indicator_timeline.h"
#include "sim/simulated_host.h"

namespace morvane {

// The call that reads the lock: 1 Caps, 2 Num, 3 Scroll.
int ReadCall(Lock lock);

// The host call of SendInput call n (from 1), while the signal runs.
inline int SendInputCall(int n) { return 2 * n + 2; }

struct LedSignalPlan {
  // The levels the three reads see: the starting levels with the stray
  // changes before each read.
  LockLevels read;
  bool clearing = false;  // a lock was read on
  int closingDownCall = 0;
  int lastCall = 0;  // the closing key-up

  // The key-down of byte's first symbol.
  int FirstSymbolCall(int byte) const { return 4 * ((clearing ? 1 : 0) + 2 + 4 * byte); }
};

LedSignalPlan PlanLedSignal(const SimulatedHostState& before, int length);

struct LedSignalStop {
  SignalEnd end = SignalEnd::kSent;
  // The signal's calls made, the refused one included; after them comes the
  // clean-up, if any. All of them when sent.
  int callsMade = 0;
  // Bytes whose debug line was printed: the line goes out before the byte's
  // first key-down is due.
  int bytesStarted = 0;
};

// before: the host's state before the run; length: the message's.
LedSignalStop PlanLedSignalStop(const SimulatedHostState& before, const LedSignalPlan& plan, int length);

}  // namespace morvane

#endif  // MORVANE_FUZZ_LED_SIGNAL_PLAN_H_
