// Where the tool's text goes: standard output and standard error, or a
// capture in tests. All output of the tool goes through printf-style formats.
#ifndef MORVANE_BASE_CONSOLE_H_
#define MORVANE_BASE_CONSOLE_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/string_format.h"

namespace morvane {

enum class ConsoleStream { kOut, kErr };

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(ConsoleStream stream, std::string_view text) = 0;
};

// Formats like printf and writes the result to the stream.
void PrintOut(Console& console, const char* format, ...) MORVANE_PRINTF_FORMAT(2, 3);
void PrintErr(Console& console, const char* format, ...) MORVANE_PRINTF_FORMAT(2, 3);

// The process's own standard output and standard error. Every write goes
// out whole and at once, so that the debug lines of a long signal appear when
// they are printed, also when standard output is a pipe. A write that fails
// (a pipe whose reader has gone while SIGPIPE is held back or ignored, a
// terminal that hung up) is dropped: the run goes on.
class StdioConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view text) override;
};

// Passes what is written on to another console from a thread of its own, in
// the order it came, each text whole: Write never waits for the other
// console, however long it takes (a terminal on hold, a pipe that nobody
// reads for a while). Nothing is lost but what the other console drops
// itself, and what is left when FinishWithin gives up. The thread takes no
// signals: they go to the threads that wait for them. Write, WriteLatest and
// the Finish calls are called from one thread.
class WriteBehindConsole : public Console {
 public:
  explicit WriteBehindConsole(Console& target);
  // Finishes first.
  ~WriteBehindConsole() override;
  WriteBehindConsole(const WriteBehindConsole&) = delete;
  WriteBehindConsole& operator=(const WriteBehindConsole&) = delete;

  void Write(ConsoleStream stream, std::string_view text) override;
  // Text that shows the latest state of something redrawn in place: while a
  // text given here for the same stream still waits as the last in line, it
  // is replaced instead of queued after it, so that a console that falls
  // behind skips the states in between.
  void WriteLatest(ConsoleStream stream, std::string_view text);
  // Returns once everything written so far has been passed on; then every
  // Write goes straight to the other console.
  void Finish();
  // Finish, waiting no longer than limit: then what has not been passed on
  // is dropped, and the thread, should it still be inside a write to the
  // other console (a pipe that nobody reads), is left to it and passes on
  // nothing more. Returns whether everything was passed on. The other
  // console must then stay alive as long as the process, or until its write
  // returns, and take writes from two threads at once meanwhile.
  bool FinishWithin(std::chrono::milliseconds limit);

 private:
  struct Piece {
    ConsoleStream stream;
    std::string text;
    bool latest;
  };
  // What the thread shares with the console; the thread keeps it alive
  // when it is left inside a write.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;     // more to write, or finishing
    std::condition_variable drained;  // done
    std::deque<Piece> queue;          // guarded by mutex
    bool finishing = false;           // guarded by mutex
    bool done = false;                // guarded by mutex: the thread passed everything on
    bool abandoned = false;           // guarded by mutex: FinishWithin gave up
  };
  static void Run(const std::shared_ptr<Shared>& shared, Console& target);
  void Queue(ConsoleStream stream, std::string_view text, bool latest);

  Console& target_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Keeps both streams in memory; for tests and the fuzzer.
class CapturingConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view text) override;
  std::string out;
  std::string err;
};

}  // namespace morvane

#endif  // MORVANE_BASE_CONSOLE_H_
