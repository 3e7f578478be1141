#include "sim/call_log.h"

#include <cerrno>

namespace morvane {

void CallLog::Add(std::string line) {
  if (!keep_) return;
  if (sink_ != nullptr) {
    errno = 0;
    const bool written =
        std::fputs(line.c_str(), sink_) >= 0 && std::fputc('\n', sink_) != EOF && std::fflush(sink_) == 0;
    if (!written && sinkError_ == 0) sinkError_ = errno != 0 ? errno : EIO;
  }
  lines_.push_back(std::move(line));
}

std::string CallLog::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace morvane
