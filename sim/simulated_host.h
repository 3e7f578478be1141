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

namespace morvane {

// The three locks, in the order Caps, Num, Scroll.
enum class Lock { kCaps = 0, kNum = 1, kScroll = 2 };

// One thing the indicators showed, in virtual time.
struct IndicatorEvent {
  enum class Kind {
    kChange,    // a lock changed to `on`, within a batch
    kBatchEnd,  // a SendInput call is through: the levels are complete
  };
  Kind kind = Kind::kChange;
  uint64_t timeMs = 0;
  Lock lock = Lock::kCaps;
  bool on = false;
};

struct SimulatedHostState {
  bool locks[3] = {false, false, false};  // indexed by Lock
  uint64_t clockMs = 0;
  // From this SendInput call on (counted from 1) nothing is injected and the
  // call returns 0; 0 never refuses.
  int refuseFromCall = 0;
  int sendInputCalls = 0;
  std::vector<IndicatorEvent> timeline;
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

// "0x14" style: 0x followed by two lowercase hexadecimal digits.
std::string VirtualKeyText(int virtualKey);

}  // namespace morvane

#endif  // MORVANE_SIM_SIMULATED_HOST_H_
