// morvane-x11-watch: a client of its own on an X display that timestamps
// every indicator change with the server's clock while the LED signal runs.
//
//   morvane-x11-watch DISPLAY
//
// Prints "ready" once subscribed. On SIGTERM or SIGINT it prints, one per
// line, the server time in ms at which the start pattern turned Scroll Lock
// on and then of every later Scroll Lock change, the marks the key device
// counts symbols by, and exits.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/x11_indicator_observer.h"

namespace {

// Set by the signal handler, so it has to be a global.
volatile std::sig_atomic_t stopRequested = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void OnStop(int /*signal*/) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: morvane-x11-watch DISPLAY\n");
    return 2;
  }
  morvane::IndicatorObserver observer;
  std::string error;
  if (!observer.Open(argv[1], error)) {
    std::fprintf(stderr, "morvane-x11-watch: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  morvane::LockLevels previous = observer.Read();
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<morvane::IndicatorSample> samples;
  while (stopRequested == 0) {
    observer.Collect(100);
    for (const morvane::IndicatorSample& sample : observer.TakeSamples()) samples.push_back(sample);
  }
  observer.SyncAndCollect();
  for (const morvane::IndicatorSample& sample : observer.TakeSamples()) samples.push_back(sample);

  bool started = false;
  for (const morvane::IndicatorSample& sample : samples) {
    const morvane::LockLevels& levels = sample.levels;
    if (!started && levels.caps && levels.num && levels.scroll) started = true;
    if (started && levels.scroll != previous.scroll) std::printf("%u\n", sample.timeMs);
    previous = levels;
  }
  return 0;
}
