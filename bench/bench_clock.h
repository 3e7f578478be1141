// Clocks for the benchmarks: a monotonic wall clock and the process's CPU
// time, both in milliseconds with sub-millisecond resolution.
#ifndef MORVANE_BENCH_BENCH_CLOCK_H_
#define MORVANE_BENCH_BENCH_CLOCK_H_

namespace morvane::bench {

// Milliseconds on a monotonic clock with an arbitrary origin:
// QueryPerformanceCounter on Windows, CLOCK_MONOTONIC elsewhere.
double WallMs();

// User plus system CPU time of the whole process so far, in milliseconds.
double ProcessCpuMs();

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_BENCH_CLOCK_H_
