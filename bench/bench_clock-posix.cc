#include <time.h>

#include "bench/bench_clock.h"

namespace morvane::bench {
namespace {

double Milliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

}  // namespace

double WallMs() { return Milliseconds(CLOCK_MONOTONIC); }

double ProcessCpuMs() { return Milliseconds(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace morvane::bench
