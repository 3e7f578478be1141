/*
 * Formats printf-style text and hands it to a Console, and lets a worker thread do the slow
 * writing. Queue appends under mutex_ and wakes Run, which takes pieces from the front and writes
 * them to target_ with the lock released. Finish sets finishing_ and joins the worker once the
 * queue is drained; from then on Queue writes to target_ itself.
 */
#include "base/console.h"

#include "base/console_io.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace morvane {
namespace {

// Formats twice: the first pass only measures, on a copy because vsnprintf uses up the list it is
// given. An empty result and a formatting error both give an empty string.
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

WriteBehindConsole::WriteBehindConsole(Console& target) : target_(target) {
  thread_ = StartQuietThread([this] { Run(); });
}

WriteBehindConsole::~WriteBehindConsole() { Finish(); }

void WriteBehindConsole::Write(ConsoleStream stream, std::string_view text) { Queue(stream, text, false); }

void WriteBehindConsole::WriteLatest(ConsoleStream stream, std::string_view text) { Queue(stream, text, true); }

void WriteBehindConsole::Queue(ConsoleStream stream, std::string_view text, bool latest) {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!finishing_) {
      // Only the last piece may be replaced; merging past a later one would change the order of
      // the output.
      if (latest && !queue_.empty() && queue_.back().latest && queue_.back().stream == stream) {
        queue_.back().text = text;
      } else {
        queue_.push_back({stream, std::string(text), latest});
      }
      wake_.notify_one();
      return;
    }
  }
  target_.Write(stream, text);
}

void WriteBehindConsole::Finish() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    finishing_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void WriteBehindConsole::Run() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    wake_.wait(hold, [this] { return finishing_ || !queue_.empty(); });
    // An empty queue here means finishing_ is set, so pieces still waiting are written before the
    // thread ends.
    if (queue_.empty()) return;
    const Piece piece = std::move(queue_.front());
    queue_.pop_front();
    hold.unlock();
    target_.Write(piece.stream, piece.text);
    hold.lock();
  }
}

void CapturingConsole::Write(ConsoleStream stream, std::string_view text) {
  (stream == ConsoleStream::kOut ? out : err).append(text);
}

}  // namespace morvane
