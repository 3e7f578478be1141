// The one way the Linux hosts list a directory (/dev/input, /sys/class/leds,
// /proc).
#ifndef MORVANE_PLATFORM_LINUX_DIRECTORY_SCAN_H_
#define MORVANE_PLATFORM_LINUX_DIRECTORY_SCAN_H_

#include <functional>
#include <string>

namespace morvane {

// Calls visit with the name of each entry of the directory, "." and ".."
// left out, in the order the directory gives them, until visit returns
// false. Returns 0, or the errno of opening the directory (then visit is
// never called).
int ScanDirectoryWhile(const std::string& directory, const std::function<bool(const char* name)>& visit);

// The same for every entry.
int ScanDirectory(const std::string& directory, const std::function<void(const char* name)>& visit);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_DIRECTORY_SCAN_H_
