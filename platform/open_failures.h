// Files a keyboard host could not open, and how to say so in one line.
#ifndef MORVANE_PLATFORM_OPEN_FAILURES_H_
#define MORVANE_PLATFORM_OPEN_FAILURES_H_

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

}  // namespace morvane

#endif  // MORVANE_PLATFORM_OPEN_FAILURES_H_
