/*
 * Reads both clocks through one helper, and times a program by forking, discarding the child's
 * output and collecting its resource usage when it ends.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

bool TimeProcess(char** argv, ProcessTimes& times) {
  const double start = WallMs();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv);
    // _exit skips the exit handlers and stdio buffers inherited from the parent; 127 tells the
    // parent that execvp failed.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports this child's own usage, so earlier runs do not add up.
  if (wait4(child, &status, 0, &usage) != child) return false;
  times.wallMs = WallMs() - start;
  times.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace morvane::bench
