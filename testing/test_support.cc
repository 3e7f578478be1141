#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

void PlantFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

HostAdvice SwayAdvice() {
  HostAdvice advice;
  advice.keyRewritingDesktop = "sway";
  advice.waylandDesktop = "sway";
  return advice;
}

HostAdvice SleepyKeyboardAdvice() {
  HostAdvice advice;
  advice.sleepyKeyboards = "QEMU USB Keyboard on USB 1-1";
  advice.keepAwakeCommand = "echo on | sudo tee /sys/bus/usb/devices/1-1/power/control";
  return advice;
}

KeyEvent KeyAt(KeyMotion motion, int32_t usage, uint64_t timeMs, const std::string& keyboard) {
  KeyEvent event;
  event.motion = motion;
  event.usage = usage;
  event.timeMs = timeMs;
  event.keyboard = keyboard;
  return event;
}

}  // namespace morvane
