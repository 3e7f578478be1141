#include "app/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/text_wrap.h"

namespace morvane {
namespace {

// Whole seconds, rounded up: "about 16 s" for 15.5 s of waits.
uint64_t Seconds(uint64_t milliseconds) { return (milliseconds + 999) / 1000; }

// An estimate: "about 1 s" at the least, never "about 0 s".
unsigned long long AboutSeconds(uint64_t milliseconds) {
  return static_cast<unsigned long long>(std::max<uint64_t>(1, Seconds(milliseconds)));
}

// keyboards: " to ..." or empty.
std::string LiveText(int bytesSent, int length, uint64_t leftMs, const std::string& keyboards) {
  char text[160];
  std::snprintf(text, sizeof text, "  %d of %d bytes sent%s, %llu s left", bytesSent, length, keyboards.c_str(),
                static_cast<unsigned long long>(Seconds(leftMs)));
  return text;
}

// The answer to Ctrl+Z while the lights change.
std::string CannotPauseText(uint64_t leftMs) {
  char text[96];
  std::snprintf(text, sizeof text, "  cannot pause: the signal ends by itself in about %llu s; Ctrl+C stops it safely",
                AboutSeconds(leftMs));
  return text;
}

// The live line's room for the names: 79 columns (the live line never takes
// a terminal's last column, where it would wrap) less the rest at its
// longest ("  101 of 101 bytes sent to , 9999 s left").
constexpr size_t kKeyboardNamesRoom = 39;

}  // namespace

void ProgressLine::Write(ConsoleStream stream, std::string_view text) {
  const bool hidden = shown_ > 0;
  if (hidden) Erase();
  console_.Write(stream, text);
  if (hidden) Draw();
}

void ProgressLine::NameKeyboards(std::string names, size_t count) {
  if (names.size() > kKeyboardNamesRoom) {
    names = count == 1 ? std::string("the chosen keyboard") : std::to_string(count) + " chosen keyboards";
  }
  keyboards_ = " to " + names;
}

void ProgressLine::CountDown(uint64_t leftMs) {
  char text[96];
  std::snprintf(text, sizeof text, "  starting in %llu s; Ctrl+C now stops with no light changed",
                static_cast<unsigned long long>(Seconds(leftMs)));
  if (text == line_ && shown_ > 0) return;
  line_ = text;
  Draw();
}

void ProgressLine::EndCountDown() {
  if (shown_ > 0) Erase();
  line_.clear();
}

void ProgressLine::Begin(int length, uint64_t expectedMs) {
  length_ = length;
  const char* space = route_ != nullptr ? " " : "";
  const char* route = route_ != nullptr ? route_ : "";
  const unsigned long long seconds = AboutSeconds(expectedMs);
  char note[512];
  if (advice_.keyRewritingDesktop.empty()) {
    std::snprintf(note, sizeof note,
                  "signalling %d bytes on the keyboard lock lights%s%s, about %llu s; leave Caps Lock, Num Lock and "
                  "Scroll Lock alone; Ctrl+C stops safely\n",
                  length, space, route, seconds);
  } else {
    std::snprintf(note, sizeof note,
                  "signalling %d bytes on the keyboard lock lights%s%s, about %llu s; leave the whole keyboard "
                  "alone, not only Caps Lock, Num Lock and Scroll Lock: this desktop (%s) writes the lock lights at "
                  "every key; Ctrl+C stops safely\n",
                  length, space, route, seconds, advice_.keyRewritingDesktop.c_str());
  }
  console_.Write(ConsoleStream::kErr, WrapText(note, columns_));
  if (!advice_.sleepyKeyboards.empty()) {
    const std::string sleepy = advice_.sleepyKeyboards +
                               " may fall asleep during the signal and miss it; keep it awake first (" +
                               advice_.keepAwakeCommand + ") or run morvane as root, which does it\n";
    console_.Write(ConsoleStream::kErr, WrapText(sleepy, columns_));
  }
  line_ = LiveText(0, length_, expectedMs, keyboards_);
  Draw();
}

void ProgressLine::Advance(int bytesSent, uint64_t leftMs) {
  if (stopping_) return;
  const bool suspendAsked = stop_ != nullptr && stop_->SuspendAsked();
  std::string text = suspendAsked ? CannotPauseText(leftMs) : LiveText(bytesSent, length_, leftMs, keyboards_);
  if (text == line_ && shown_ > 0) return;
  line_ = std::move(text);
  Draw();
}

void ProgressLine::Stopping(uint64_t cleanUpMs) {
  char text[96];
  std::snprintf(text, sizeof text, "  stopping: switching the lock lights off safely, about %llu s",
                AboutSeconds(cleanUpMs));
  line_ = text;
  stopping_ = true;
  Draw();
}

void ProgressLine::End() {
  if (shown_ > 0) Erase();
}

// Carriage return and blanks rather than terminal control sequences: every
// terminal and every Windows console understands them.
void ProgressLine::Draw() {
  const std::string line = columns_ > 1 ? line_.substr(0, columns_ - 1) : line_;
  std::string text = "\r" + line;
  if (line.size() < shown_) text.append(shown_ - line.size(), ' ');
  console_.WriteLatest(ConsoleStream::kErr, text);
  shown_ = std::max(shown_, line.size());
}

void ProgressLine::Erase() {
  std::string text(shown_ + 2, ' ');
  text.front() = '\r';
  text.back() = '\r';
  console_.Write(ConsoleStream::kErr, text);
  shown_ = 0;
}

}  // namespace morvane
