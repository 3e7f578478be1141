// Files a keyboard host could not open, and how to say so in one line.
#ifndef MORVANE_PLATFORM_LINUX_OPEN_FAILURES_H_
#define MORVANE_PLATFORM_LINUX_OPEN_FAILURES_H_

#include <string>
#include <vector>

namespace morvane {

// A file that could not be opened, and why (an errno value).
struct OpenFailure {
  std::string path;
  int error = 0;
};

// The paths grouped by error, each group followed by its error in words:
// "a, c (Permission denied); b (Input/output error)". Groups come in the
// order of their first path; paths keep their order within a group.
std::string PathsByError(const std::vector<OpenFailure>& failures);

// Whether an open failed because the device left meanwhile (unplugged): no
// keyboard to miss, so no failure to report.
bool DeviceVanished(int error);

// Whether some path failed for want of permission.
bool AnyPermissionDenied(const std::vector<OpenFailure>& failures);

// What + PathsByError(failures), then whenDenied when some path failed for
// want of permission: a host's reason for the files it could not open.
std::string DescribeFailures(const std::string& what, const std::vector<OpenFailure>& failures,
                             const std::string& whenDenied);

// Why a host that opened the keyboards it found in directory cannot be had:
// failuresText (the files it could not open: a keyboard missed would let a
// signal pass the key device by) when there is one, else, when it found no
// keyboard, "no keyboard with Caps Lock, Num Lock and Scroll Lock LIGHTS in
// DIRECTORY" (lights: "indicators", "lights"). Empty when the host can be had.
std::string WhyNoKeyboards(const std::string& failuresText, bool noKeyboard, const std::string& lights,
                           const std::string& directory);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_OPEN_FAILURES_H_
