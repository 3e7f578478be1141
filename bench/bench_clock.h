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

struct ProcessTimes {
  double wallMs = 0;
  double cpuMs = 0;  // user plus system time of the process
};

// Runs argv[0] with the arguments argv[1..] (a null-terminated vector, found
// on PATH) to its end, its output discarded. False when it cannot be
// started; always false on Windows.
bool TimeProcess(char** argv, ProcessTimes& times);

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_BENCH_CLOCK_H_
