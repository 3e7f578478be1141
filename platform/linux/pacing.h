// The clock and the waits of the POSIX keyboard hosts (X11, evdev, LED
// class). A host counts each wait from its last batch plus the waits asked
// for since, not from the moment the wait is called: every change then holds
// for at least the waits that follow it, and the time spent between waits
// (writing, reading back, waking late) does not pile up over a long signal.
#ifndef MORVANE_PLATFORM_LINUX_PACING_H_
#define MORVANE_PLATFORM_LINUX_PACING_H_

#include <cstdint>

#include "ledlink/stop_request.h"

namespace morvane {

inline constexpr int64_t kNsPerMs = 1'000'000;

// CLOCK_MONOTONIC now, in nanoseconds.
int64_t MonotonicNs();

// Sleeps until the CLOCK_MONOTONIC time untilNs. A signal handler that
// interrupts the sleep ends it early when stop (may be null) is raised,
// never otherwise. Returns false when it ended early.
bool SleepUntilNs(int64_t untilNs, const StopRequest* stop);

// While it lives, the calling thread's timer slack is 1 ns. Linux lets a
// sleeping thread wake up to 50 us late by default, so that timers can be
// grouped; every wake-up before a batch would add that to the signal.
// Destroying it puts the slack back.
class FineTimerSlack {
 public:
  FineTimerSlack();
  ~FineTimerSlack();
  FineTimerSlack(const FineTimerSlack&) = delete;
  FineTimerSlack& operator=(const FineTimerSlack&) = delete;

 private:
  int previousNs_ = 0;  // 0: the slack was not changed
};

// A host's account of its waits. A host that keeps one has its wake-ups
// timed finely for as long as it lives (the thread that opened it sleeps).
struct Pacing {
  FineTimerSlack slack;
  int64_t waitsFromNs = 0;  // CLOCK_MONOTONIC: the last batch, plus the waits since; 0 before anything counted
  int64_t lastBatchNs = 0;  // CLOCK_MONOTONIC: the last batch; 0 before the first
  uint32_t waitedMs = 0;    // the waits asked for since the last batch
  uint32_t stepMs = 0;      // half the longest span of waits between two batches: a step
};

// The waits count from nowNs on.
void CountWaitsFrom(Pacing& pacing, int64_t nowNs);

// A batch went out at nowNs: the waits count from there, and the span of
// waits since the batch before it (a symbol's hold and settle) updates the
// step.
void NoteBatchAt(Pacing& pacing, int64_t nowNs);

// Adds the wait to those counted (from now, when nothing was counted yet)
// and sleeps until they have passed. Returns false at once when stop (may be
// null) is raised already, and ends early as SleepUntilNs does; the wait
// counts all the same.
bool WaitPaced(Pacing& pacing, uint32_t milliseconds, const StopRequest* stop);

// When the last batch will have stood a step; 0 when no batch went out.
int64_t EndOfLastStepNs(const Pacing& pacing);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_PACING_H_
