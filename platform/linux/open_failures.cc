#include "platform/linux/open_failures.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvane {

std::string PathsByError(const std::vector<OpenFailure>& failures) {
  std::string text;
  std::vector<bool> told(failures.size(), false);
  for (size_t i = 0; i < failures.size(); ++i) {
    if (told[i]) continue;
    if (!text.empty()) text += "; ";
    const int error = failures[i].error;
    bool first = true;
    for (size_t j = i; j < failures.size(); ++j) {
      if (told[j] || failures[j].error != error) continue;
      told[j] = true;
      text += first ? "" : ", ";
      text += failures[j].path;
      first = false;
    }
    text += std::string(" (") + std::strerror(error) + ")";
  }
  return text;
}

std::string WhyNoKeyboards(const std::string& failuresText, bool noKeyboard, const std::string& lights,
                           const std::string& directory) {
  if (!failuresText.empty()) return failuresText;
  std::string reason;
  if (noKeyboard) reason = "no keyboard with Caps Lock, Num Lock and Scroll Lock " + lights + " in " + directory;
  return reason;
}

std::string DescribeFailures(const std::string& what, const std::vector<OpenFailure>& failures,
                             const std::string& whenDenied) {
  return what + PathsByError(failures) + (AnyPermissionDenied(failures) ? whenDenied : "");
}

bool DeviceVanished(int error) { return error == ENOENT || error == ENODEV || error == ENXIO; }

bool AnyPermissionDenied(const std::vector<OpenFailure>& failures) {
  return std::ranges::any_of(
      failures, [](const OpenFailure& failure) { return failure.error == EACCES || failure.error == EPERM; });
}

}  // namespace morvane
