// The small builders that several tests share: keyboard records, simulated
// devices, a configuration, the message a command line builds, a clock.
#ifndef MORVANE_TESTING_TEST_SUPPORT_H_
#define MORVANE_TESTING_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/key_config.h"
#include "keycheck/key_event.h"
#include "ledlink/keyboard_host.h"
#include "sim/simulated_varnel.h"

namespace morvane {

// A key-down and a key-up record of the key, as the encoder sends them.
KeyboardRecord Down(uint16_t virtualKey);
KeyboardRecord Up(uint16_t virtualKey);

// A simulated device of that family and firmware version; contactFlags is
// its configuration memory's byte 3, every other byte 0.
SimulatedDevice Device(int usbType, int version, int contactFlags = 0);

// The configuration of the arguments 4 s 0 n: contact 0 sends left Shift
// with code 4, and nothing on release.
KeyConfig ShiftFour();

// The LED message of the command line's arguments, the program name left
// out; the arguments must parse.
std::vector<uint8_t> MessageOf(const std::vector<std::string>& arguments);

// One key of keyboard going down, repeating or up at timeMs, as a key
// source reports it.
KeyEvent KeyAt(KeyMotion motion, int32_t usage, uint64_t timeMs, const std::string& keyboard = "pad");

// CLOCK_MONOTONIC in milliseconds.
int64_t MonotonicMs();

// Replaces the file's text (creating the file); the whole text of a file,
// empty when it cannot be read.
void SetFile(const std::string& path, const std::string& text);
std::string FileText(const std::string& path);

// Writes the file's text, creating the directories above it first: for the
// stand-ins of sysfs trees.
void PlantFile(const std::string& path, const std::string& text);

// The advice of a host under sway, and of one with a keyboard it may not
// keep awake.
HostAdvice SwayAdvice();
HostAdvice SleepyKeyboardAdvice();

}  // namespace morvane

#endif  // MORVANE_TESTING_TEST_SUPPORT_H_
