// Where the tool's text goes: standard output and standard error, or a
// capture in tests. All output of the tool goes through printf-style formats.
#ifndef MORVANE_BASE_CONSOLE_H_
#define MORVANE_BASE_CONSOLE_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace morvane {

enum class ConsoleStream { kOut, kErr };

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(ConsoleStream stream, std::string_view text) = 0;
};

// Formats like printf and writes the result to the stream.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): an attribute cannot come from a function.
#if defined(__MINGW_PRINTF_FORMAT)
// MinGW's C++ library formats with its own C99 printf, not Microsoft's.
#define MORVANE_PRINTF_FORMAT(fmt, args) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, args)))
#elif defined(__GNUC__)
#define MORVANE_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MORVANE_PRINTF_FORMAT(fmt, args)
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)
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
// itself. The thread takes no signals: they go to the threads that wait for
// them. Write, WriteLatest and Finish are called from one thread.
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

 private:
  struct Piece {
    ConsoleStream stream;
    std::string text;
    bool latest;
  };
  void Run();
  void Queue(ConsoleStream stream, std::string_view text, bool latest);

  Console& target_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Piece> queue_;  // guarded by mutex_
  bool finishing_ = false;   // guarded by mutex_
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
