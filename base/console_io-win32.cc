#include <io.h>

#include <cstdio>
#include <utility>

#include "base/console.h"
#include "base/console_io.h"

namespace morvane {

// Through the C library, whose text mode turns each line end into the
// carriage return and line feed of Windows.
void WriteToStandardStream(ConsoleStream stream, std::string_view text) {
  std::FILE* file = stream == ConsoleStream::kOut ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  std::clearerr(file);
}

void StdioConsole::Write(ConsoleStream stream, std::string_view text) { WriteToStandardStream(stream, text); }

// Nothing to open: the C library keeps the descriptors 0 to 2 for the
// standard handles whether the process got them or not, so a file opened
// later never takes their numbers.
void OpenMissingStandardDescriptors() {}

bool StandardStreamIsTerminal(ConsoleStream stream) {
  return _isatty(_fileno(stream == ConsoleStream::kErr ? stderr : stdout)) != 0;
}

// Console control events come on threads of their own: nothing to block.
std::thread StartQuietThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace morvane
