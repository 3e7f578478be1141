// What a person at a terminal sees while the LED signal runs: a note before
// the first key goes down (what is about to happen, for how long, what to
// leave alone), then one live line with the bytes sent and the time left,
// rewritten in place and erased at the end.
//
// It stands in for the console during the signal: any other text (the debug
// lines on standard output, on the same terminal) is written with the live
// line out of the way, and the live line comes back beneath it.
#ifndef MORVANE_APP_PROGRESS_LINE_H_
#define MORVANE_APP_PROGRESS_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/console.h"
#include "ledlink/signal_progress.h"

namespace morvane {

class ProgressLine : public Console, public SignalProgress {
 public:
  // console: where everything goes; the note and the live line go to its
  // standard error.
  explicit ProgressLine(Console& console) : console_(console) {}

  void Write(ConsoleStream stream, std::string_view text) override;

  void Begin(int length, uint64_t expectedMs) override;
  void Advance(int bytesSent, uint64_t leftMs) override;
  void End() override;

 private:
  void Erase();
  void Draw();

  Console& console_;
  int length_ = 0;
  std::string line_;  // the live line's text
  size_t shown_ = 0;  // characters of it on the terminal now; 0 when erased
};

}  // namespace morvane

#endif  // MORVANE_APP_PROGRESS_LINE_H_
