/*
 * Converts the performance counter and the process's kernel and user times to milliseconds; timing
 * another program is refused here.
 */
#include <windows.h>

#include "bench/bench_clock.h"

namespace morvane::bench {
namespace {

double FiletimeMs(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) * 1e-4;  // 100 ns units
}

}  // namespace

double WallMs() {
  // The frequency is fixed at boot, so one query is enough; 10,000,000 ticks per second would give
  // 10,000 per millisecond.
  static const double ticksPerMs = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e3;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / ticksPerMs;
}

double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  // A failed query reads as zero.
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return FiletimeMs(kernel) + FiletimeMs(user);
}

bool TimeProcess(char** /*argv*/, ProcessTimes& /*times*/) { return false; }

}  // namespace morvane::bench
