// USB power management of the keyboards the signal goes to. A USB keyboard
// that runtime power management has suspended (udev's hardware database marks
// some for autosuspend, `powertop --auto-tune` marks every USB device) takes
// no LED report while it sleeps: the kernel keeps the lock changes, reads them
// back as written, and sends them all at once when a key wakes the keyboard.
// A key device asleep for the signal's length would get nothing in time, and
// nothing in the input layer says so. sysfs does: power/control ("auto": the
// kernel may suspend it; "on": never) and power/runtime_status of the
// keyboard's USB device.
//
// sysfs is read as hostile input: every read is bounded and non-blocking, and
// no link is followed but the LED class entries that lead to the devices.
#ifndef MORVANE_PLATFORM_LINUX_USB_POWER_H_
#define MORVANE_PLATFORM_LINUX_USB_POWER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/put_back_record.h"

namespace morvane {

struct UsbPowerPaths {
  std::string leds = "/sys/class/leds";  // inputN::capslock, ... (links into devices)
  std::string devices = "/sys/devices";  // where every device directory lies
  // The keyboards (inputN) to look at, none when it is empty (--keyboard's
  // keyboards gone meanwhile); every one when it is not set.
  std::optional<std::vector<int>> onlyInputs{};
};

// The USB device of a keyboard with lock lights.
struct UsbKeyboard {
  std::string directory;  // its sysfs directory, ".../usb1/1-1"
  std::string port;       // its name there and under /sys/bus/usb/devices: "1-1", "3-2.4"
  std::string product;    // its product string made printable (ShownDeviceName), at most 64 bytes; may be empty
};

// The USB devices of every keyboard with a lock light in paths.leds, each
// once, in the order of the lights' names. Keyboards on no USB device (PS/2,
// uinput, Bluetooth) have none and are left out.
std::vector<UsbKeyboard> FindUsbKeyboards(const UsbPowerPaths& paths = {});

// A USB device's power management as its power/ files say it; a file that
// cannot be read leaves its field empty.
struct UsbPowerState {
  std::string control;                   // "auto" or "on"
  std::optional<int64_t> autosuspendMs;  // autosuspend_delay_ms; negative: never suspends
  std::string runtimeStatus;             // "active", "suspended", "suspending", "resuming", "unsupported"
  std::optional<uint64_t> suspendedMs;   // runtime_suspended_time: how long it has slept in all
};

UsbPowerState ReadUsbPower(const std::string& directory);

// Whether the kernel may suspend the device while the signal runs.
bool MaySuspend(const UsbPowerState& state);

// Whether the device sleeps now, or has slept since `before` was read.
bool Slept(const UsbPowerState& before, const UsbPowerState& now);

// Writes value ("on", "auto") to the device's power/control. Returns 0, or
// the errno value of the failure (EACCES without root).
int WriteUsbPowerControl(const std::string& directory, std::string_view value);

// "QEMU USB Keyboard on USB 1-1", or "the keyboard on USB 1-1" without a
// product string.
std::string DescribeUsbKeyboard(const UsbKeyboard& keyboard);

// The command that keeps these keyboards awake:
// "echo on | sudo tee /sys/bus/usb/devices/1-1/power/control" (one tee for all).
std::string KeepAwakeCommand(const std::vector<UsbKeyboard>& keyboards);

// The records of the power controls a run set to "on" (put_back_record.h),
// "PORT auto" lines, so that the next run puts "auto" back after a run killed
// outright. Only root may write power/control, so only root's records count;
// they live in root's place.
const RecordKind& UsbPowerRecords();

// Whether the name is that of a USB device: "1-1", "3-2.4" (not a root hub,
// not an interface).
bool UsbPortName(std::string_view name);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_USB_POWER_H_
