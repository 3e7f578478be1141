#include "platform/linux/terminal_key_source.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "keycheck/terminal_keys.h"
#include "platform/linux/input_wait.h"
#include "platform/linux/pacing.h"

namespace morvane {
namespace {

// More than any key's sequence: what is still unnamed then is taken whole.
constexpr size_t kLongestSequence = 32;
// How often a wait looks whether the terminal is still in raw mode.
constexpr int64_t kModeLookMs = 200;

class TerminalKeySource final : public KeySource {
 public:
  TerminalKeySource(int fd, const termios& saved, const termios& raw, const KeyboardHostRequest& request)
      : fd_(fd),
        saved_(saved),
        raw_(raw),
        stop_(request.stop),
        layout_(request.layout != nullptr ? *request.layout : KeyboardLayout{}) {}
  ~TerminalKeySource() override { tcsetattr(fd_, TCSAFLUSH, &saved_); }
  TerminalKeySource(const TerminalKeySource&) = delete;
  TerminalKeySource& operator=(const TerminalKeySource&) = delete;

  KeyWait NextKey(uint32_t timeoutMs, KeyEvent& event) override {
    const int64_t untilNs = MonotonicNs() + int64_t{timeoutMs} * kNsPerMs;
    while (keys_.empty()) {
      if (closed_) return KeyWait::kClosed;
      int64_t leftMs = (untilNs - MonotonicNs()) / kNsPerMs;
      if (leftMs <= 0 && pending_.empty()) return KeyWait::kTimedOut;
      // An Esc may lead a sequence: its rest comes at once or not at all.
      const bool shortWait = !pending_.empty();
      leftMs = shortWait ? kEscapeWaitMs : std::min(leftMs, kModeLookMs);
      KeepRawMode();
      std::vector<bool> ready;
      const InputWait wait = WaitForInput({fd_}, static_cast<uint32_t>(leftMs), stop_, ready);
      if (wait == InputWait::kStopped) {
        // A closed terminal hangs up the session as well: that is no stop.
        if (HungUp(fd_)) return KeyWait::kClosed;
        return KeyWaitOfStop(*stop_);
      }
      if (wait == InputWait::kTimedOut) {
        if (shortWait) Take(true);
        continue;
      }
      char bytes[256];
      const ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        closed_ = true;
        Take(true);
        continue;
      }
      pending_.append(bytes, static_cast<size_t>(got));
      Take(pending_.size() > kLongestSequence);
    }
    event = keys_.front();
    keys_.pop_front();
    return KeyWait::kKey;
  }
  uint64_t NowMs() override { return static_cast<uint64_t>(MonotonicNs() / kNsPerMs); }
  const char* Route() const override { return "this terminal"; }
  bool SeesReleases() const override { return false; }

 private:
  // After Ctrl+Z and fg the shell has given the terminal its own mode: take
  // raw mode again, keeping what was typed meanwhile.
  void KeepRawMode() {
    termios now{};
    if (tcgetattr(fd_, &now) != 0) return;
    if (now.c_lflag != raw_.c_lflag || now.c_iflag != raw_.c_iflag) tcsetattr(fd_, TCSANOW, &raw_);
  }

  void Take(bool whole) {
    for (const TypedKey& key : DecodeTerminalBytes(pending_, whole, &layout_)) {
      KeyEvent event;
      event.motion = KeyMotion::kTyped;
      event.usage = key.usage;
      event.modifiers = key.modifiers;
      event.bytes = key.bytes;
      event.typed = key.typed;
      event.timeMs = NowMs();
      keys_.push_back(event);
    }
  }

  int fd_;
  termios saved_;
  termios raw_;
  StopRequest* stop_;
  // The computer's layout, which decides what a key types here.
  KeyboardLayout layout_;
  std::string pending_;
  std::deque<KeyEvent> keys_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<KeySource> OpenTerminalKeySource(const KeyboardHostRequest& request, int fd, std::string& whyNot) {
  termios saved{};
  if (isatty(fd) == 0 || tcgetattr(fd, &saved) != 0) {
    whyNot = "standard input is no terminal: run morvane check in a terminal";
    return nullptr;
  }
  termios raw = saved;
  // Every key as it comes, not echoed; Ctrl+C, Ctrl+Z and Ctrl+\ keep
  // their signals, and the output its line ends.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    whyNot = "cannot put the terminal in raw mode";
    return nullptr;
  }
  // What the terminal took of the mode asked.
  tcgetattr(fd, &raw);
  return std::make_unique<TerminalKeySource>(fd, saved, raw, request);
}

}  // namespace morvane
