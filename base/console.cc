#include "base/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace morvane {
namespace {

std::string FormatV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return {buffer.data(), static_cast<size_t>(length)};
}

}  // namespace

void PrintOut(Console& console, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  console.Write(ConsoleStream::kOut, text);
}

void PrintErr(Console& console, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  console.Write(ConsoleStream::kErr, text);
}

void StdioConsole::Write(ConsoleStream stream, std::string_view text) {
  std::FILE* file = stream == ConsoleStream::kOut ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

void CapturingConsole::Write(ConsoleStream stream, std::string_view text) {
  (stream == ConsoleStream::kOut ? out : err).append(text);
}

}  // namespace morvane
