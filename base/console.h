// Where the tool's text goes: standard output and standard error, or a
// capture in tests. All output of the tool goes through printf-style formats.
#ifndef MORVANE_BASE_CONSOLE_H_
#define MORVANE_BASE_CONSOLE_H_

#include <cstdio>
#include <string>
#include <string_view>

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

// The process's own standard output and standard error. Every write is
// flushed at once so that the debug lines of a long signal appear when they
// are printed, also when standard output is a pipe.
class StdioConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view text) override;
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
