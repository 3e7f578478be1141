// Finding the keyboards among the input event devices (/dev/input/eventN):
// the devices that have the Caps Lock, Num Lock and Scroll Lock indicators.
#ifndef MORVANE_PLATFORM_LINUX_EVENT_DEVICES_H_
#define MORVANE_PLATFORM_LINUX_EVENT_DEVICES_H_

#include <libevdev/libevdev.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The numbers N of the eventN entries of a directory, ascending; error is 0,
// or the errno of reading the directory.
std::vector<int> EventNumbers(const std::string& directory, int& error);

// Whether device eventN has the three lock indicators, from its
// world-readable capability bitmap under classes (/sys/class/input), so that
// a device that cannot be opened can still be told to be no keyboard;
// nothing when the bitmap cannot be read.
std::optional<bool> HasLockLedsBySysfs(const std::string& classes, int number);

// Whether the opened device has the three lock indicators.
bool HasLockLeds(const libevdev* device);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_EVENT_DEVICES_H_
