#include "platform/windows/console_key_source.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "keycheck/windows_virtual_keys.h"
#include "platform/windows/stop_catcher.h"

namespace morvane {
namespace {

// Records taken at one wake-up.
constexpr DWORD kRecordsPerRead = 64;
// How often a wait looks at the stop request when the catcher has no event.
constexpr DWORD kStopLookMs = 100;

class ConsoleKeySource final : public KeySource {
 public:
  ConsoleKeySource(HANDLE input, StopRequest* stop) : input_(input), stop_(stop) {}

  KeyWait NextKey(uint32_t timeoutMs, KeyEvent& event) override {
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    while (keys_.empty()) {
      if (stop_ != nullptr && stop_->Raised()) return KeyWait::kStopped;
      const ULONGLONG now = GetTickCount64();
      if (now >= until) return KeyWait::kTimedOut;
      HANDLE handles[2] = {input_, static_cast<HANDLE>(StopRaisedEvent())};
      const DWORD count = handles[1] != nullptr ? 2 : 1;
      const auto wait = static_cast<DWORD>(std::min<ULONGLONG>(until - now, kStopLookMs));
      const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, wait);
      if (woke == WAIT_FAILED) return KeyWait::kClosed;
      if (woke != WAIT_OBJECT_0) continue;
      // Another program of the same console may have taken the records
      // since the wait: read no more than are there, so that a read waits
      // only when that program takes them in the moment between.
      DWORD waiting = 0;
      if (GetNumberOfConsoleInputEvents(input_, &waiting) == 0) return KeyWait::kClosed;
      if (waiting == 0) continue;
      INPUT_RECORD records[kRecordsPerRead];
      DWORD got = 0;
      if (ReadConsoleInputW(input_, records, std::min<DWORD>(waiting, kRecordsPerRead), &got) == 0) {
        return KeyWait::kClosed;
      }
      for (DWORD i = 0; i < got; ++i) {
        if (records[i].EventType == KEY_EVENT) Take(records[i].Event.KeyEvent);
      }
    }
    event = keys_.front();
    keys_.pop_front();
    return KeyWait::kKey;
  }
  uint64_t NowMs() override { return GetTickCount64(); }
  const char* Route() const override { return "the console's input"; }

 private:
  void Take(const KEY_EVENT_RECORD& record) {
    const bool enhanced = (record.dwControlKeyState & ENHANCED_KEY) != 0;
    const std::optional<int32_t> usage =
        HidUsageOfVirtualKey(record.wVirtualKeyCode, record.wVirtualScanCode, enhanced);
    if (!usage) return;
    const bool held = std::find(held_.begin(), held_.end(), *usage) != held_.end();
    KeyEvent event;
    event.usage = *usage;
    event.timeMs = NowMs();
    if (record.bKeyDown == 0) {
      if (!held) return;
      std::erase(held_, *usage);
      event.motion = KeyMotion::kUp;
      keys_.push_back(event);
      return;
    }
    // A key down again while held, or a record that counts several, is the
    // key's autorepeat.
    event.motion = held ? KeyMotion::kRepeat : KeyMotion::kDown;
    if (!held) held_.push_back(*usage);
    keys_.push_back(event);
    if (record.wRepeatCount > 1) {
      event.motion = KeyMotion::kRepeat;
      keys_.push_back(event);
    }
  }

  HANDLE input_;
  StopRequest* stop_;
  std::vector<int32_t> held_;
  std::deque<KeyEvent> keys_;
};

}  // namespace

std::unique_ptr<KeySource> OpenConsoleKeySource(const KeyboardHostRequest& request, std::string& whyNot) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || input == nullptr || GetConsoleMode(input, &mode) == 0) {
    whyNot = "standard input is no console: run morvane check in a console window";
    return nullptr;
  }
  return std::make_unique<ConsoleKeySource>(input, request.stop);
}

}  // namespace morvane
