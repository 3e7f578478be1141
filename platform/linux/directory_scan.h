// The one way the Linux hosts list a directory of devices (/dev/input,
// /sys/class/leds).
#ifndef MORVANE_PLATFORM_LINUX_DIRECTORY_SCAN_H_
#define MORVANE_PLATFORM_LINUX_DIRECTORY_SCAN_H_

#include <functional>
#include <string>

namespace morvane {

// Calls visit with the name of each entry of the directory, "." and ".."
// left out, in the order the directory gives them. Returns 0, or the errno
// of opening the directory (then visit is never called).
int ScanDirectory(const std::string& directory, const std::function<void(const char* name)>& visit);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_DIRECTORY_SCAN_H_
