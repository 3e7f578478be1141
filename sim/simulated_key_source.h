// A key source that plays back a list of key events on a virtual clock
// (nothing really waits), for the tests and morvane-sim's --press. It can
// stage a stop request (Ctrl+C) before a chosen event and a source that
// closes after the last.
#ifndef MORVANE_SIM_SIMULATED_KEY_SOURCE_H_
#define MORVANE_SIM_SIMULATED_KEY_SOURCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "keycheck/key_source.h"
#include "ledlink/stop_request.h"

namespace morvane {

struct SimulatedKeySourceState {
  std::vector<KeyEvent> events;  // in time order
  size_t next = 0;               // the next event to hand out
  uint64_t clockMs = 0;
  // Ctrl+C comes before event stopBefore (counted from 0; events.size():
  // after the last); -1: never.
  long stopBefore = -1;
  int stopStatus = 130;
  // After the last event the source closes (a terminal that hung up)
  // instead of staying silent.
  bool closesAtEnd = false;
  // What the check asked for.
  std::string keptKeyboard;
  bool seesReleases = true;
  bool holdsKeysBack = false;
};

class SimulatedKeySource : public KeySource {
 public:
  // stop: raised at state.stopBefore; may be null.
  SimulatedKeySource(SimulatedKeySourceState& state, StopRequest* stop) : state_(state), stop_(stop) {}

  KeyWait NextKey(uint32_t timeoutMs, KeyEvent& event) override;
  uint64_t NowMs() override { return state_.clockMs; }
  void KeepOnly(const std::string& keyboard) override { state_.keptKeyboard = keyboard; }
  const char* Route() const override { return "the simulated key device"; }
  bool SeesReleases() const override { return state_.seesReleases; }
  bool HoldsKeysBack() const override { return state_.holdsKeysBack; }

 private:
  SimulatedKeySourceState& state_;
  StopRequest* stop_;
};

}  // namespace morvane

#endif  // MORVANE_SIM_SIMULATED_KEY_SOURCE_H_
