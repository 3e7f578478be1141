// morvane-ledbench: sends one LED message through a keyboard host and prints
// how long it took against the protocol's floor, as one line of name=value
// figures (times in milliseconds) for bench/run to tabulate.
//
//   morvane-ledbench --bytes 19|35|101 --step MS
//   morvane-ledbench --holds FILE --step MS
//   morvane-ledbench --time-process RUNS PROGRAM [ARG]...
//
// The first form signals through the keyboard host the tool itself would
// open here (X11, Windows). The second reads the times of the indicator
// changes that an outside observer saw (one number per line, start pattern
// first) and prints the symbol holds. The third runs a program RUNS times
// and prints the median wall and CPU time of one process (not on Windows).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/key_config.h"
#include "bench/bench_clock.h"
#include "bench/timing_host.h"
#include "ledlink/led_encoder.h"
#include "ledlink/led_message.h"
#include "platform/platform.h"

namespace morvane::bench {
namespace {

class DiscardingConsole : public Console {
 public:
  void Write(ConsoleStream /*stream*/, std::string_view /*text*/) override {}
};

// A configuration whose message has the given form, with varied bytes so that
// the symbols use every batch shape.
KeyConfig ConfigForForm(int bytes) {
  KeyConfig config;
  config.entryCount = bytes <= 19 ? 8 : bytes <= 35 ? 16 : kMaxEntries;
  uint32_t seed = 0x9E3779B9u;
  for (int i = 0; i < config.entryCount; ++i) {
    seed = seed * 1664525u + 1013904223u;
    config.entries[static_cast<size_t>(i)] = {static_cast<int32_t>(seed >> 24),
                                              static_cast<int32_t>((seed >> 8) & 0xFF)};
  }
  config.repeatMask = 0x00A5C3;
  config.bounceMs = 25;
  return config;
}

int Usage() {
  std::fprintf(stderr,
               "usage: morvane-ledbench --bytes 19|35|101 --step MS\n"
               "       morvane-ledbench --holds FILE --step MS\n"
               "       morvane-ledbench --time-process RUNS PROGRAM [ARG]...\n");
  return 2;
}

void PrintHolds(const std::vector<double>& holds, int stepMs) {
  double shortest = 0;
  if (!holds.empty()) shortest = *std::min_element(holds.begin(), holds.end());
  std::printf("symbols=%zu hold_min_ms=%.3f hold_median_ms=%.3f step_ms=%d\n", holds.size(), shortest,
              Percentile(holds, 0.5), stepMs);
}

int ReportObservedHolds(const char* path, int stepMs) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    std::perror(path);
    return 1;
  }
  std::vector<double> changes;
  double value = 0;
  // The watcher's own output; the list ends at the first thing that is not a number.
  while (std::fscanf(file, "%lf", &value) == 1) changes.push_back(value);  // NOLINT(cert-err34-c)
  std::fclose(file);
  PrintHolds(HoldsFromChanges(changes), stepMs);
  return 0;
}

int ReportProcessTimes(int runs, char** argv) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int run = 0; run < runs; ++run) {
    ProcessTimes times;
    if (!TimeProcess(argv, times)) {
      std::fprintf(stderr, "morvane-ledbench: cannot run %s\n", argv[0]);
      return 1;
    }
    wall.push_back(times.wallMs);
    cpu.push_back(times.cpuMs);
  }
  std::printf("runs=%d wall_median_ms=%.3f cpu_median_ms=%.3f\n", runs, Percentile(wall, 0.5), Percentile(cpu, 0.5));
  return 0;
}

int Run(int argc, char** argv) {
  if (argc >= 4 && std::string_view(argv[1]) == "--time-process") {
    return ReportProcessTimes(static_cast<int>(std::strtol(argv[2], nullptr, 10)), argv + 3);
  }
  const char* holdsFile = nullptr;
  int bytes = 19;
  int stepMs = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--bytes") {
      bytes = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    } else if (option == "--step") {
      stepMs = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    } else if (option == "--holds") {
      holdsFile = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if (holdsFile != nullptr) return ReportObservedHolds(holdsFile, stepMs);
  std::string whyNot;
  const std::unique_ptr<KeyboardHost> host = OpenPlatformKeyboardHost(KeyboardHostRequest{}, whyNot);
  if (!host) {
    std::fprintf(stderr, "morvane-ledbench: no keyboard host: %s\n", whyNot.c_str());
    return 1;
  }

  SignalTrace trace;
  TimingHost timing(*host, WallMs, trace);
  DiscardingConsole console;
  const KeyConfig config = ConfigForForm(bytes);

  const double cpuStart = ProcessCpuMs();
  trace.startMs = WallMs();
  const LedMessage message = BuildLedMessage(config);
  const bool sent =
      SendViaKeyboardLeds(message.bytes.data(), message.length, stepMs, 0, timing, console) == SignalEnd::kSent;
  trace.endMs = WallMs();
  trace.cpuMs = ProcessCpuMs() - cpuStart;

  // The bytes, for an outside decoder of what the keyboard received.
  std::string bytesSent;
  for (int i = 0; i < message.length; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ":%02x",
                  static_cast<unsigned>(message.bytes[static_cast<size_t>(i)]));
    bytesSent += hex;
  }
  std::fprintf(stderr, "morvane-ledbench: message %s\n", bytesSent.c_str());
  const SignalFigures figures = Summarize(trace, message.length, stepMs);
  std::printf(
      "bytes=%d step_ms=%d sent=%d cleared=%d nominal_ms=%.3f measured_ms=%.3f hold_min_ms=%.3f "
      "hold_median_ms=%.3f late_p99_ms=%.3f late_max_ms=%.3f input_p50_ms=%.3f input_max_ms=%.3f cpu_ms=%.3f\n",
      message.length, stepMs, sent ? 1 : 0, trace.cleared ? 1 : 0, figures.nominalMs, figures.measuredMs,
      figures.holdMinMs, figures.holdMedianMs, figures.lateP99Ms, figures.lateMaxMs, figures.inputP50Ms,
      figures.inputMaxMs, figures.cpuMs);
  return sent ? 0 : 1;
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) { return morvane::bench::Run(argc, argv); }
