/*
 * Collects lines in memory and echoes each one to an optional C stream; with keep_ false, both
 * steps are skipped.
 */
#include "sim/call_log.h"

namespace morvane {

void CallLog::Add(std::string line) {
  if (!keep_) return;
  if (sink_ != nullptr) {
    std::fputs(line.c_str(), sink_);
    std::fputc('\n', sink_);
    std::fflush(sink_);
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
