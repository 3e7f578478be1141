// A command line with key names runs exactly as the same line with codes:
// the same output, status and library and host calls, on both roads.
#include "sim/simulated_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

struct SimRun {
  CapturingConsole console;
  CallLog log;
  SimulatedDeviceSet devices;
  SimulatedHostState host;
  int status = -1;
};

void Start(SimRun& run, bool direct, const std::vector<std::string>& toolArguments) {
  if (direct) {
    SimulatedDevice device;
    device.usbType = 0x42;  // sixteen contacts: all 48 entries are written
    device.version = 1;
    run.devices.devices.push_back(device);
  }
  run.host.locks[1] = true;  // Num Lock on: the clearing phase runs too
  std::vector<std::string> arguments = {"morvane"};
  arguments.insert(arguments.end(), toolArguments.begin(), toolArguments.end());
  run.status = RunSimulated(arguments, run.devices, run.host, run.log, run.console).status;
}

TEST(SimulatedRunTest, NamesRunExactlyAsCodes) {
  struct Case {
    std::vector<std::string> named;
    std::vector<std::string> coded;
  } cases[] = {
      {{"enter", "n", "esc", "s"}, {"40", "n", "41", "s"}},
      {{"a", "sd", "0", "n", "b", "rc", "0", "n", "30", "b"}, {"4", "sd", "0", "n", "5", "rc", "0", "n", "30", "b"}},
      {{"KEY_F13", "n", "f24", "A", "kp1", "n", "digit1", "n", "leftshift"},
       {"104", "n", "115", "A", "89", "n", "30", "n", "225"}},
      {{"Enter", "d", "entr"}, {"40", "d", "entr"}},  // the same refusal
  };
  // Seventeen names: the longest message.
  Case longest;
  for (int i = 0; i < 17; ++i) {
    longest.named.insert(longest.named.end(), {i % 2 == 0 ? "pageup" : "KEY_PAGEDOWN", "c"});
    longest.coded.insert(longest.coded.end(), {i % 2 == 0 ? "75" : "78", "c"});
  }
  for (const bool direct : {false, true}) {
    for (const Case& c : {cases[0], cases[1], cases[2], cases[3], longest}) {
      SimRun named;
      SimRun coded;
      Start(named, direct, c.named);
      Start(coded, direct, c.coded);
      const std::string what = (direct ? "direct: " : "LED: ") + c.named[0];
      EXPECT_EQ(named.status, coded.status) << what;
      EXPECT_EQ(named.console.out, coded.console.out) << what;
      EXPECT_EQ(named.console.err, coded.console.err) << what;
      EXPECT_EQ(named.log.Text(), coded.log.Text()) << what;
      EXPECT_GT(named.log.lines().size(), 0U) << what;
    }
  }
}

}  // namespace
}  // namespace morvane
