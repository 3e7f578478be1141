#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/command_line.h"
#include "base/console.h"
#include "ledlink/led_message.h"

namespace morvane {

KeyboardRecord Down(uint16_t virtualKey) { return KeyRecord(virtualKey, false); }

KeyboardRecord Up(uint16_t virtualKey) { return KeyRecord(virtualKey, true); }

SimulatedDevice Device(int usbType, int version, int contactFlags) {
  SimulatedDevice device;
  device.usbType = usbType;
  device.version = version;
  device.memory[3] = contactFlags;
  return device;
}

KeyConfig ShiftFour() {
  KeyConfig config;
  config.entries[0] = {kLeftShift, 4};
  config.entryCount = 2;
  return config;
}

std::vector<uint8_t> MessageOf(const std::vector<std::string>& arguments) {
  KeyConfig config;
  CapturingConsole console;
  EXPECT_TRUE(ParseCommandLine(arguments, config, console));
  const LedMessage message = BuildLedMessage(config);
  return {message.bytes.begin(), message.bytes.begin() + message.length};
}

// steady_clock is CLOCK_MONOTONIC on Linux.
int64_t MonotonicMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void SetFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace morvane
