// Times the LED signal on any keyboard host: a host wrapper that timestamps
// every injected batch and every wait, and the figures the benchmarks report
// from those timestamps.
#ifndef MORVANE_BENCH_TIMING_HOST_H_
#define MORVANE_BENCH_TIMING_HOST_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ledlink/keyboard_host.h"

namespace morvane::bench {

// What one signal did, in milliseconds of the clock given to TimingHost.
struct SignalTrace {
  double startMs = 0;  // just before the encoder was called
  double endMs = 0;    // just after it returned
  double cpuMs = 0;    // process CPU time spent in between
  // When each key-down batch was through, in call order: the clearing batch
  // (when there was one), the start pattern, the symbols, the closing batch.
  std::vector<double> keyDownMs;
  bool cleared = false;  // the first key-down batch cleared the indicators
  // How long each SendInput call took, key-up calls included.
  std::vector<double> inputCallMs;
  // Every wait: how long the encoder asked for, when it called the host and
  // when the host returned.
  std::vector<uint32_t> waitAskedMs;
  std::vector<double> waitStartMs;
  std::vector<double> waitEndMs;
};

// Passes every call on to the inner host and records its timing in trace.
class TimingHost : public KeyboardHost {
 public:
  TimingHost(KeyboardHost& inner, std::function<double()> clockMs, SignalTrace& trace)
      : inner_(inner), clockMs_(std::move(clockMs)), trace_(trace) {}

  int16_t GetKeyState(int virtualKey) override;
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override;
  void Sleep(uint32_t milliseconds) override;

 private:
  KeyboardHost& inner_;
  std::function<double()> clockMs_;
  SignalTrace& trace_;
  bool startSeen_ = false;
};

// The protocol's floor: 2 x step for the start pattern, 8 x step x length for
// the data, 2 ms for the closing step, and 120 ms more when the indicators
// had to be cleared first.
double NominalSignalMs(int length, int stepMs, bool cleared);

// The value at or below which a share p (0 to 1) of values lie, nearest rank.
// 0 for no values.
double Percentile(std::vector<double> values, double p);

struct SignalFigures {
  double nominalMs = 0;
  double measuredMs = 0;
  double holdMinMs = 0;     // shortest start or symbol hold
  double holdMedianMs = 0;  // median of those holds
  // How much longer than asked a wait blocked: 99th percentile and most.
  // A host that keeps to a schedule makes up for its own call time here, so
  // this may be negative; drift shows in measuredMs.
  double lateP99Ms = 0;
  double lateMaxMs = 0;
  double inputP50Ms = 0;  // median time spent in one SendInput call
  double inputMaxMs = 0;
  double cpuMs = 0;
};

// Holds from the times of the indicator changes that begin the start pattern,
// each symbol and the closing step, in order: the gap after each but the last.
std::vector<double> HoldsFromChanges(std::span<const double> changeMs);

// Figures of one signal.
SignalFigures Summarize(const SignalTrace& trace, int length, int stepMs);

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_TIMING_HOST_H_
