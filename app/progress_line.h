// What a person at a terminal sees while the LED signal runs: a note before
// the first key goes down (what is about to happen, through which keyboard
// host, for how long, what to leave alone), then one live line with the
// bytes sent and the time left, rewritten in place and erased at the end;
// once the whole signal is out, what to do next. When the signal is stopped,
// the live line says at once that the lights are being switched off and for
// how long; when Ctrl+Z asks to suspend it, that it cannot pause, ends by
// itself and that Ctrl+C stops it safely. Every line fits in 80 columns.
//
// It stands in for the console during the signal: any other text (the debug
// lines on standard output, on the same terminal) is written with the live
// line out of the way, and the live line comes back beneath it.
//
// Everything goes out through a WriteBehindConsole, so that a terminal on
// hold (Ctrl+S, Scroll Lock on a Linux text console, a selection in a
// Windows console) or a slow one never holds up the thread that times the
// signal: the live line's states that the terminal could not take in time
// are skipped, and the line comes back when the terminal does.
#ifndef MORVANE_APP_PROGRESS_LINE_H_
#define MORVANE_APP_PROGRESS_LINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/console.h"
#include "base/text_wrap.h"
#include "ledlink/keyboard_host.h"
#include "ledlink/signal_progress.h"
#include "ledlink/stop_request.h"

namespace morvane {

// The line a terminal gets once the whole signal is out.
inline constexpr const char* kSignalOutNote =
    "the signal is out: press each contact of the key device to check what it sends now\n";

class ProgressLine : public Console, public SignalProgress {
 public:
  // console: where everything goes; the note and the live line go to its
  // standard error. route: how the lock keys reach the keyboards, as the
  // keyboard host says it ("through the X server"); null when it does not.
  // advice: what the host knows of the desktop and the keyboards: under a
  // desktop that rewrites the lights at every key the note asks to leave the
  // whole keyboard alone, and it names the keyboards that may fall asleep.
  // stop: the run's stop request; once Ctrl+Z asked for a suspension the
  // live line says that the signal cannot pause. Null: none.
  // columns: the terminal's width; the note wraps to it and the live line
  // is cut to one column less, so that it never wraps (a carriage return
  // would then redraw only its last part).
  ProgressLine(WriteBehindConsole& console, const char* route, HostAdvice advice = {},
               const StopRequest* stop = nullptr, size_t columns = kTerminalColumns)
      : console_(console), route_(route), advice_(std::move(advice)), stop_(stop), columns_(columns) {}

  void Write(ConsoleStream stream, std::string_view text) override;

  // Before Begin: the live line names the keyboards --keyboard chose
  // ("'QEMU USB Keyboard'"); too long a text for one line of a terminal
  // becomes their count.
  void NameKeyboards(std::string names, size_t count);

  // Before the signal, when the person should read something first: the
  // live line counts down the time left until the first light changes.
  void CountDown(uint64_t leftMs);
  // Erases the countdown.
  void EndCountDown();
  // Which locks were on before the signal; nothing when it never read them.
  const std::optional<LockLevels>& locksBefore() const { return locksBefore_; }

  void LocksBefore(const LockLevels& on) override { locksBefore_ = on; }
  void Begin(int length, uint64_t expectedMs) override;
  void Advance(int bytesSent, uint64_t leftMs) override;
  void Stopping(uint64_t cleanUpMs) override;
  void End() override;

 private:
  void Erase();
  void Draw();

  WriteBehindConsole& console_;
  const char* route_;
  HostAdvice advice_;
  const StopRequest* stop_;
  size_t columns_;
  int length_ = 0;
  std::string keyboards_;  // " to 'QEMU USB Keyboard'", or empty for every keyboard
  std::string line_;       // the live line's text
  size_t shown_ = 0;       // characters of it on the terminal once all written is out; 0 when erased
  bool stopping_ = false;  // the live line says so; no later state replaces it
  std::optional<LockLevels> locksBefore_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PROGRESS_LINE_H_
