#include "platform/linux/pacing.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace morvane {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

FineTimerSlack::FineTimerSlack() {
  const int slack = prctl(PR_GET_TIMERSLACK);
  if (slack > 1 && prctl(PR_SET_TIMERSLACK, 1UL) == 0) previousNs_ = slack;
}

FineTimerSlack::~FineTimerSlack() {
  if (previousNs_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousNs_));
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

bool SleepUntilNs(int64_t untilNs, const StopRequest* stop) {
  const timespec until{static_cast<time_t>(untilNs / kNsPerSecond), static_cast<long>(untilNs % kNsPerSecond)};
  // nanosleep never restarts after a signal handler, whatever SA_RESTART.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    if (stop != nullptr && stop->Raised()) return false;
  }
  return true;
}

void CountWaitsFrom(Pacing& pacing, int64_t nowNs) { pacing.waitsFromNs = nowNs; }

void NoteBatchAt(Pacing& pacing, int64_t nowNs) {
  if (pacing.lastBatchNs != 0) pacing.stepMs = std::max(pacing.stepMs, pacing.waitedMs / 2);
  pacing.waitedMs = 0;
  pacing.lastBatchNs = nowNs;
  pacing.waitsFromNs = nowNs;
}

bool WaitPaced(Pacing& pacing, uint32_t milliseconds, const StopRequest* stop) {
  pacing.waitedMs += milliseconds;
  if (pacing.waitsFromNs == 0) pacing.waitsFromNs = MonotonicNs();
  pacing.waitsFromNs += int64_t{milliseconds} * kNsPerMs;
  if (stop != nullptr && stop->Raised()) return false;
  return SleepUntilNs(pacing.waitsFromNs, stop);
}

int64_t EndOfLastStepNs(const Pacing& pacing) {
  if (pacing.lastBatchNs == 0) return 0;
  return pacing.lastBatchNs + int64_t{pacing.stepMs} * kNsPerMs;
}

}  // namespace morvane
