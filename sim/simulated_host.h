// A simulated keyboard host: three lock states that flip at each key-down
// record of their key, a virtual clock that Sleep advances (nothing really
// sleeps), input refusal from a chosen SendInput call on, and a log of every
// call. Its state lives in a SimulatedHostState that outlives the host, so
// tests and the simulator can read the indicator timeline after the run.
#ifndef MORVANE_SIM_SIMULATED_HOST_H_
#define MORVANE_SIM_SIMULATED_HOST_H_

#include <cstdint>
#include <vector>

#include "ledlink/keyboard_host.h"
#include "sim/call_log.h"
#include "sim/indicator_timeline.h"

namespace morvane {

struct SimulatedHostState {
  bool locks[3] = {false, false, false};  // indexed by Lock
  uint64_t clockMs = 0;
  // From this SendInput call on (counted from 1) nothing is injected and the
  // call returns 0; 0 never refuses.
  int refuseFromCall = 0;
  int sendInputCalls = 0;
  // In virtual time: clockMs in microseconds. Each SendInput call that
  // injects is one batch.
  IndicatorTimeline timeline;
  std::vector<uint32_t> sleeps;  // every Sleep argument, in order
};

class SimulatedHost : public KeyboardHost {
 public:
  SimulatedHost(SimulatedHostState& state, CallLog& log) : state_(state), log_(log) {}

  int16_t GetKeyState(int virtualKey) override;
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override;
  void Sleep(uint32_t milliseconds) override;

 private:
  SimulatedHostState& state_;
  CallLog& log_;
};

// The levels before the first change of the timeline: a lock's first change
// left the other level; a lock that never changed is as it is now.
IndicatorLevels LevelsBeforeTimeline(const SimulatedHostState& state);

// "0x14" style: 0x followed by two lowercase hexadecimal digits.
std::string VirtualKeyText(int virtualKey);

}  // namespace morvane

#endif  // MORVANE_SIM_SIMULATED_HOST_H_
