// The Windows keyboard host: lock states from GetKeyState, key strokes through
// SendInput, waits on the performance counter.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ledlink/keyboard_host.h"
#include "platform/platform.h"

// After the tool's own headers: windows.h defines the lock-key and keyboard
// record names, which those headers declare as constants, as macros.
#include <windows.h>

namespace morvane {
namespace {

// The longest batch one SendInput call takes; the LED signal uses three.
constexpr unsigned kMaxRecords = 8;

// Sleep can wake up to a timer tick late, so the last stretch of a wait is
// spent polling the performance counter instead.
constexpr int64_t kPollMs = 2;

int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

class Win32KeyboardHost final : public KeyboardHost {
 public:
  Win32KeyboardHost() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerSecond_ = frequency.QuadPart;
    // The default tick of 15.6 ms would stretch every step of the signal.
    raisedTimerResolution_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  ~Win32KeyboardHost() override {
    if (raisedTimerResolution_) timeEndPeriod(1);
  }
  Win32KeyboardHost(const Win32KeyboardHost&) = delete;
  Win32KeyboardHost& operator=(const Win32KeyboardHost&) = delete;

  int16_t GetKeyState(int virtualKey) override { return ::GetKeyState(virtualKey); }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    // The waits that follow a key-down batch are counted from here: the
    // levels it sets hold that long, and neither the injections nor a late
    // wake-up between key-down and key-up lengthen the step.
    if (count > 0 && (records[0].flags & KEYEVENTF_KEYUP) == 0) {
      anchor_ = Ticks();
      anchored_ = true;
    }
    if (count == 0 || count > kMaxRecords || recordSize != static_cast<int>(sizeof(KeyboardRecord))) return 0;
    std::array<INPUT, kMaxRecords> inputs{};
    for (unsigned i = 0; i < count; ++i) {
      INPUT& input = inputs[i];
      input.type = records[i].type;
      input.ki.wVk = records[i].virtualKey;
      input.ki.wScan = records[i].scanCode;
      input.ki.dwFlags = records[i].flags;
      input.ki.time = records[i].time;
      input.ki.dwExtraInfo = records[i].extraInfo;
    }
    return ::SendInput(count, inputs.data(), sizeof(INPUT));
  }

  // Waits until the waits asked for since the start of the last key-down
  // batch have passed (counted from the first wait when nothing was injected
  // yet). So each press lasts at least what was asked for, and only the
  // wake-up of its last wait, a few microseconds, adds up over a long signal.
  void Sleep(uint32_t milliseconds) override {
    if (!anchored_) {
      anchor_ = Ticks();
      anchored_ = true;
    }
    const int64_t deadline = anchor_ + static_cast<int64_t>(milliseconds) * ticksPerSecond_ / 1000;
    for (;;) {
      const int64_t left = deadline - Ticks();
      if (left <= 0) break;
      const int64_t leftMs = left * 1000 / ticksPerSecond_;
      if (leftMs > kPollMs) {
        ::Sleep(static_cast<DWORD>(leftMs - kPollMs));
      } else {
        SwitchToThread();
      }
    }
    anchor_ = deadline;
  }

 private:
  int64_t ticksPerSecond_ = 1;
  int64_t anchor_ = 0;
  bool anchored_ = false;
  bool raisedTimerResolution_ = false;
};

}  // namespace

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(std::string& /*whyNot*/) {
  return std::make_unique<Win32KeyboardHost>();
}

}  // namespace morvane
