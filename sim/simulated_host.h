// A simulated keyboard host: three lock states that flip at each key-down
// record of their key, a virtual clock that Sleep advances (nothing really
// sleeps), input refusal from a chosen SendInput call on, and a log of every
// call. It can also stage what happens to a real signal: a stop request
// during a chosen call, a person pressing a lock key after one, batches
// accepted without being applied, and a keyboard that went away. Its state
// lives in a SimulatedHostState that outlives the host, so tests and the
// simulator can read the indicator timeline after the run.
#ifndef MORVANE_SIM_SIMULATED_HOST_H_
#define MORVANE_SIM_SIMULATED_HOST_H_

#include <cstdint>
#include <vector>

#include "ledlink/keyboard_host.h"
#include "ledlink/stop_request.h"
#include "sim/call_log.h"
#include "sim/indicator_timeline.h"

namespace morvane {

// A lock that flips right after a host call returns, as if a person
// pressed its key.
struct StrayChange {
  int afterCall = 0;  // host calls counted together from 1
  Lock lock = Lock::kCaps;
};

struct SimulatedHostState {
  bool locks[3] = {false, false, false};  // indexed by Lock
  uint64_t clockMs = 0;
  // From this SendInput call on (counted from 1) nothing is injected and the
  // call returns 0; 0 never refuses.
  int refuseFromCall = 0;
  int sendInputCalls = 0;
  // The stop request is raised while this host call is in progress
  // (GetKeyState, SendInput and Sleep calls counted together from 1), with
  // interruptStatus; 0 never.
  int interruptAtCall = 0;
  int interruptStatus = 130;
  std::vector<StrayChange> strays;
  // From this SendInput call on, calls are accepted (the whole count comes
  // back) but change no lock; 0 never.
  int ignoreFromCall = 0;
  int hostCalls = 0;
  // What the host has noticed: a stray change to a lock the tool had already
  // read or changed, or a batch it ignored.
  bool lockKnown[3] = {false, false, false};
  bool strayNoticed = false;
  bool ignoredNoticed = false;
  // Stray Scroll Lock changes to Scroll Lock after it was read or changed:
  // what StrayScrollChanges reports.
  int strayScrollChanges = 0;
  // From this host call on (counted like interruptAtCall) CheckDisturbance
  // reports a keyboard gone; the locks keep working, as they do for the
  // keyboards that are left. 0 never.
  int keyboardGoneFromCall = 0;
  // Keys whose key-down record was injected without its key-up yet, in the
  // order they went down.
  std::vector<uint16_t> keysDown;
  // In virtual time: clockMs in microseconds. Each SendInput call that
  // injects is one batch, and so is each stray change.
  IndicatorTimeline timeline;
  // The size of the timeline when the tool could first know that the signal
  // must stop: the stop request raised, or CheckDisturbance's first report.
  // Every change from there on is the clean-up's. -1 while nothing stopped.
  long stopAtEvent = -1;
  std::vector<uint32_t> sleeps;  // every Sleep argument, in order
};

class SimulatedHost : public KeyboardHost {
 public:
  // stop: raised at state.interruptAtCall; may be null.
  SimulatedHost(SimulatedHostState& state, CallLog& log, StopRequest* stop = nullptr)
      : state_(state), log_(log), stop_(stop) {}

  int16_t GetKeyState(int virtualKey) override;
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override;
  void Sleep(uint32_t milliseconds) override;
  Disturbance CheckDisturbance() override;
  int StrayScrollChanges() override { return state_.strayScrollChanges; }

 private:
  // Counts the call and raises the stop request when it is the chosen one.
  void BeginCall();
  // What the host has noticed so far, as CheckDisturbance reports it.
  Disturbance Noticed() const;
  // Marks where the clean-up begins, once.
  void MarkStop();
  // Logs the call's line, then what came during and right after it.
  void EndCall(const std::string& line);

  SimulatedHostState& state_;
  CallLog& log_;
  StopRequest* stop_;
  bool interruptedNow_ = false;
};

// The levels before the first change of the timeline: a lock's first change
// left the other level; a lock that never changed is as it is now.
LockLevels LevelsBeforeTimeline(const SimulatedHostState& state);

// "0x14" style: 0x followed by two lowercase hexadecimal digits.
std::string VirtualKeyText(int virtualKey);

}  // namespace morvane

#endif  // MORVANE_SIM_SIMULATED_HOST_H_
