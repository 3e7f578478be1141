#include "base/console.h"

#include "base/console_io.h"
#include "base/string_format.h"

#include <cstdarg>
#include <utility>
#include <vector>

namespace morvane {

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

WriteBehindConsole::WriteBehindConsole(Console& target) : target_(target), shared_(std::make_shared<Shared>()) {
  thread_ = StartQuietThread([shared = shared_, &target] { Run(shared, target); });
}

WriteBehindConsole::~WriteBehindConsole() { Finish(); }

void WriteBehindConsole::Write(ConsoleStream stream, std::string_view text) { Queue(stream, text, false); }

void WriteBehindConsole::WriteLatest(ConsoleStream stream, std::string_view text) { Queue(stream, text, true); }

void WriteBehindConsole::Queue(ConsoleStream stream, std::string_view text, bool latest) {
  {
    const std::lock_guard<std::mutex> hold(shared_->mutex);
    std::deque<Piece>& queue = shared_->queue;
    if (!shared_->finishing) {
      if (latest && !queue.empty() && queue.back().latest && queue.back().stream == stream) {
        queue.back().text = text;
      } else {
        queue.push_back({stream, std::string(text), latest});
      }
      shared_->wake.notify_one();
      return;
    }
  }
  target_.Write(stream, text);
}

void WriteBehindConsole::Finish() {
  {
    const std::lock_guard<std::mutex> hold(shared_->mutex);
    shared_->finishing = true;
    shared_->wake.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

bool WriteBehindConsole::FinishWithin(std::chrono::milliseconds limit) {
  bool passedOn = true;
  {
    std::unique_lock<std::mutex> hold(shared_->mutex);
    shared_->finishing = true;
    shared_->wake.notify_one();
    passedOn = shared_->drained.wait_for(hold, limit, [this] { return shared_->done || shared_->abandoned; }) &&
               !shared_->abandoned;
    if (!passedOn) {
      shared_->abandoned = true;
      shared_->queue.clear();
    }
  }
  if (!thread_.joinable()) return passedOn;
  if (passedOn) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return passedOn;
}

void WriteBehindConsole::Run(const std::shared_ptr<Shared>& shared, Console& target) {
  std::unique_lock<std::mutex> hold(shared->mutex);
  for (;;) {
    shared->wake.wait(hold, [&shared] { return shared->finishing || !shared->queue.empty(); });
    if (shared->abandoned) return;
    if (shared->queue.empty()) {
      shared->done = true;
      shared->drained.notify_all();
      return;
    }
    const Piece piece = std::move(shared->queue.front());
    shared->queue.pop_front();
    hold.unlock();
    target.Write(piece.stream, piece.text);
    hold.lock();
  }
}

void CapturingConsole::Write(ConsoleStream stream, std::string_view text) {
  (stream == ConsoleStream::kOut ? out : err).append(text);
}

}  // namespace morvane
