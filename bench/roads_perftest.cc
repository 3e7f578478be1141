// Micro-benchmarks of the two roads against the simulated library and host.
// They answer two questions: does the direct road to a sixteen-contact
// device (194 configuration writes) stay far below what a user notices, and
// how much CPU does building and encoding the longest LED message cost next
// to the 81 s the signal lasts at the default step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "base/key_config.h"
#include "ledlink/keyboard_host.h"
#include "ledlink/led_encoder.h"
#include "ledlink/led_message.h"
#include "sim/call_log.h"
#include "sim/simulated_host.h"
#include "sim/simulated_run.h"
#include "sim/simulated_varnel.h"

namespace morvane {
namespace {

// A bounce time and 48 key pairs: every entry of the table is given, so the
// LED road sends the 101-byte form and a 0x42 device gets every address.
std::vector<std::string> FullTableArguments() {
  std::vector<std::string> arguments = {"morvane", "25", "b"};
  for (int i = 0; i < kMaxEntries; ++i) {
    arguments.push_back(std::to_string(4 + i));
    arguments.push_back(i % 3 == 0 ? "s" : i % 3 == 1 ? "rc" : "n");
  }
  return arguments;
}

int CountWrites(const SimulatedDeviceSet& devices) {
  int writes = 0;
  for (const EepromAccess& access : devices.accesses) writes += access.value != -1 ? 1 : 0;
  return writes;
}

// The whole run of the tool, parsing included, with one 0x42 device attached.
void BM_DirectRoadSixteenContacts(benchmark::State& state) {
  const std::vector<std::string> arguments = FullTableArguments();
  int writes = 0;
  for (auto _ : state) {
    SimulatedDeviceSet devices;
    devices.devices.push_back({0x42, 2, {}});
    SimulatedHostState host;
    CallLog log;
    CapturingConsole console;
    benchmark::DoNotOptimize(RunSimulated(arguments, devices, host, log, console).status);
    writes = CountWrites(devices);
  }
  if (writes != 194) state.SkipWithError(("expected 194 writes, saw " + std::to_string(writes)).c_str());
  state.counters["writes"] = writes;
}
BENCHMARK(BM_DirectRoadSixteenContacts)->Unit(benchmark::kMicrosecond);

// The whole run of the tool on the LED road with the 101-byte message: the
// simulated host's clock is virtual, so this is the tool's own cost plus the
// simulated host's logging of 812 calls.
void BM_LedRoadSimulated101(benchmark::State& state) {
  const std::vector<std::string> arguments = FullTableArguments();
  for (auto _ : state) {
    SimulatedDeviceSet devices;
    SimulatedHostState host;
    CallLog log;
    CapturingConsole console;
    benchmark::DoNotOptimize(RunSimulated(arguments, devices, host, log, console).status);
    if (host.clockMs != 81002) state.SkipWithError("the signal did not take its nominal 81 002 ms");
  }
}
BENCHMARK(BM_LedRoadSimulated101)->Unit(benchmark::kMicrosecond);

// A host that does nothing: what is left is the encoder's own work.
class IdleHost : public KeyboardHost {
 public:
  int16_t GetKeyState(int /*virtualKey*/) override { return 0; }
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int /*recordSize*/) override {
    benchmark::DoNotOptimize(records);
    return count;
  }
  void Sleep(uint32_t milliseconds) override { benchmark::DoNotOptimize(milliseconds); }
};

// BuildLedMessage and the encoder for the 101-byte form, without any host
// cost: the CPU the tool itself adds to a real signal.
void BM_BuildAndEncode101(benchmark::State& state) {
  KeyConfig config;
  config.entryCount = kMaxEntries;
  for (int i = 0; i < kMaxEntries; ++i) config.entries[static_cast<size_t>(i)] = {i * 37 % 256, i * 91 % 256};
  CapturingConsole console;
  IdleHost host;
  for (auto _ : state) {
    const LedMessage message = BuildLedMessage(config);
    benchmark::DoNotOptimize(SendViaKeyboardLeds(message.bytes.data(), message.length, 100, 0, host, console));
  }
}
BENCHMARK(BM_BuildAndEncode101)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane

BENCHMARK_MAIN();
