// A log of every call made to the simulated library and host, one line per
// call in the trace format of morvane-sim, in call order. Each line is added
// as the call returns and, when a sink is set, written and flushed at once, so
// the trace is complete even when the tool ends the process early.
#ifndef MORVANE_SIM_CALL_LOG_H_
#define MORVANE_SIM_CALL_LOG_H_

#include <cstdio>
#include <string>
#include <vector>

namespace morvane {

class CallLog {
 public:
  // keep false: a log that drops every line, for runs so many that building
  // the lines would cost more than the run (callers look at keeps()).
  CallLog() = default;
  explicit CallLog(bool keep) : keep_(keep) {}

  bool keeps() const { return keep_; }
  void Add(std::string line);
  // The sink is not owned; null stops writing.
  void SetSink(std::FILE* sink) { sink_ = sink; }
  // The errno of the first write to the sink that failed; 0 when none did.
  int sinkError() const { return sinkError_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // All lines, each followed by a line end.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
  std::FILE* sink_ = nullptr;
  int sinkError_ = 0;
  bool keep_ = true;
};

}  // namespace morvane

#endif  // MORVANE_SIM_CALL_LOG_H_
