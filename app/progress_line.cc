#include "app/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/text_wrap.h"

namespace morvane {
namespace {

// Whole seconds, rounded up: "about 16 s" for 15.5 s of waits.
uint64_t Seconds(uint64_t milliseconds) { return (milliseconds + 999) / 1000; }

// keyboards: " to ..." or empty.
std::string LiveText(int bytesSent, int length, uint64_t leftMs, const std::string& keyboards) {
  char text[160];
  std::snprintf(text, sizeof text, "  %d of %d bytes sent%s, %llu s left", bytesSent, length, keyboards.c_str(),
                static_cast<unsigned long long>(Seconds(leftMs)));
  return text;
}

// The live line's room for the names: 80 columns less the rest at its
// longest ("  101 of 101 bytes sent to , 9999 s left").
constexpr size_t kKeyboardNamesRoom = 40;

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
  const auto seconds = static_cast<unsigned long long>(Seconds(expectedMs));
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
  console_.Write(ConsoleStream::kErr, WrapText(note));
  if (!advice_.sleepyKeyboards.empty()) {
    const std::string sleepy = advice_.sleepyKeyboards +
                               " may fall asleep during the signal and miss it; keep it awake first (" +
                               advice_.keepAwakeCommand + ") or run morvane as root, which does it\n";
    console_.Write(ConsoleStream::kErr, WrapText(sleepy));
  }
  line_ = LiveText(0, length_, expectedMs, keyboards_);
  Draw();
}

void ProgressLine::Advance(int bytesSent, uint64_t leftMs) {
  if (stopping_) return;
  std::string text = LiveText(bytesSent, length_, leftMs, keyboards_);
  if (text == line_ && shown_ > 0) return;
  line_ = std::move(text);
  Draw();
}

void ProgressLine::Stopping(uint64_t cleanUpMs) {
  char text[96];
  std::snprintf(text, sizeof text, "  stopping: switching the lock lights off safely, about %llu s",
                static_cast<unsigned long long>(Seconds(cleanUpMs)));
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
  std::string text = "\r" + line_;
  if (line_.size() < shown_) text.append(shown_ - line_.size(), ' ');
  console_.WriteLatest(ConsoleStream::kErr, text);
  shown_ = std::max(shown_, line_.size());
}

void ProgressLine::Erase() {
  std::string text(shown_ + 2, ' ');
  text.front() = '\r';
  text.back() = '\r';
  console_.Write(ConsoleStream::kErr, text);
  shown_ = 0;
}

}  // namespace morvane
