#include "bench/timing_host.h"

#include <algorithm>
#include <cmath>

namespace morvane::bench {

int16_t TimingHost::GetKeyState(int virtualKey) { return inner_.GetKeyState(virtualKey); }

unsigned TimingHost::SendInput(unsigned count, const KeyboardRecord* records, int recordSize) {
  const double before = clockMs_();
  const unsigned injected = inner_.SendInput(count, records, recordSize);
  const double now = clockMs_();
  trace_.inputCallMs.push_back(now - before);
  if (count > 0 && (records[0].flags & kKeyEventKeyUp) == 0) {
    // The start pattern is the first batch of three that holds Scroll Lock
    // last; anything pressed before it cleared the indicators.
    if (!startSeen_ && count == 3 && records[2].virtualKey == kVkScroll) startSeen_ = true;
    if (!startSeen_) trace_.cleared = true;
    trace_.keyDownMs.push_back(now);
  }
  return injected;
}

void TimingHost::Sleep(uint32_t milliseconds) {
  trace_.waitStartMs.push_back(clockMs_());
  inner_.Sleep(milliseconds);
  trace_.waitAskedMs.push_back(milliseconds);
  trace_.waitEndMs.push_back(clockMs_());
}

// 101 bytes at a step of 100 ms give 200 + 80800 + 2 = 81002 ms, or 81122 ms with clearing.
double NominalSignalMs(int length, int stepMs, bool cleared) {
  return 2.0 * stepMs + 8.0 * stepMs * length + 2.0 + (cleared ? 120.0 : 0.0);
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // For ten values, p = 0.99 gives ceil(9.9) = 10, the largest; p = 0 gives rank 0, which the
  // clamp raises to 1.
  const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::vector<double> HoldsFromChanges(std::span<const double> changeMs) {
  std::vector<double> holds;
  for (size_t i = 1; i < changeMs.size(); ++i) holds.push_back(changeMs[i] - changeMs[i - 1]);
  return holds;
}

SignalFigures Summarize(const SignalTrace& trace, int length, int stepMs) {
  SignalFigures figures;
  figures.nominalMs = NominalSignalMs(length, stepMs, trace.cleared);
  figures.measuredMs = trace.endMs - trace.startMs;
  figures.cpuMs = trace.cpuMs;

  std::span<const double> changes(trace.keyDownMs);
  // The gap between the clearing batch and the start pattern is no symbol hold, so it must stay
  // out of the minimum and the median.
  if (trace.cleared && !changes.empty()) changes = changes.subspan(1);
  const std::vector<double> holds = HoldsFromChanges(changes);
  if (!holds.empty()) {
    figures.holdMinMs = *std::min_element(holds.begin(), holds.end());
    figures.holdMedianMs = Percentile(holds, 0.5);
  }

  std::vector<double> lateness;
  for (size_t i = 0; i < trace.waitAskedMs.size(); ++i) {
    lateness.push_back(trace.waitEndMs[i] - trace.waitStartMs[i] - trace.waitAskedMs[i]);
  }
  figures.lateP99Ms = Percentile(lateness, 0.99);
  figures.lateMaxMs = Percentile(lateness, 1.0);
  figures.inputP50Ms = Percentile(trace.inputCallMs, 0.5);
  figures.inputMaxMs = Percentile(trace.inputCallMs, 1.0);
  return figures;
}

}  // namespace morvane::bench
