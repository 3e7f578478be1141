// The Windows keyboard host: lock states from GetKeyState, key strokes through
// SendInput, waits on the performance counter.
#include <algorithm>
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

// Windows 10 1803 and later: a waitable timer that keeps to a deadline within
// a fraction of a millisecond, whatever the system's timer resolution.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Timers wake a little late (under Wine 0.3 to 0.4 ms on average), so a wait
// that ends in a key-down sleeps until this long before its deadline and
// polls the performance counter for the rest.
constexpr int64_t kPollUs = 2000;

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
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  }
  ~Win32KeyboardHost() override {
    if (timer_ != nullptr) CloseHandle(timer_);
    if (raisedTimerResolution_) timeEndPeriod(1);
  }
  Win32KeyboardHost(const Win32KeyboardHost&) = delete;
  Win32KeyboardHost& operator=(const Win32KeyboardHost&) = delete;

  int16_t GetKeyState(int virtualKey) override { return ::GetKeyState(virtualKey); }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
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
    const unsigned injected = ::SendInput(count, inputs.data(), sizeof(INPUT));
    lastWasKeyDown_ = (records[0].flags & KEYEVENTF_KEYUP) == 0;
    if (lastWasKeyDown_) {
      // The waits that follow a key-down batch are counted from its return:
      // the lock states have changed by then, so the levels hold at least as
      // long as asked even when one injection took longer than the next, and
      // a late wake-up within a symbol does not lengthen the signal.
      anchor_ = Ticks();
      anchored_ = true;
    }
    return injected;
  }

  // Waits until the waits asked for since the last key-down batch have passed
  // (counted from the first wait when nothing was injected yet).
  void Sleep(uint32_t milliseconds) override {
    if (!anchored_) {
      anchor_ = Ticks();
      anchored_ = true;
    }
    const int64_t deadline = anchor_ + static_cast<int64_t>(milliseconds) * ticksPerSecond_ / 1000;
    // Only a wait that ends in a key-down decides when the indicators change
    // next; the hold between key-down and key-up needs no precision, so it
    // costs no polling.
    const int64_t pollTicks = lastWasKeyDown_ ? 0 : kPollUs * ticksPerSecond_ / 1'000'000;
    SleepUntil(deadline - pollTicks);
    while (Ticks() < deadline) SwitchToThread();
    anchor_ = deadline;
  }

 private:
  // Blocks until the performance counter reaches deadline or a little later:
  // on the high-resolution timer when there is one, else on Sleep, rounded
  // up so as never to end early.
  void SleepUntil(int64_t deadline) {
    for (;;) {
      const int64_t left = deadline - Ticks();
      if (left <= 0) return;
      if (timer_ != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -std::max<int64_t>(1, left * 10'000'000 / ticksPerSecond_);  // relative, in 100 ns
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0) {
          continue;
        }
      }
      ::Sleep(static_cast<DWORD>((left * 1000 + ticksPerSecond_ - 1) / ticksPerSecond_));
    }
  }

  int64_t ticksPerSecond_ = 1;
  int64_t anchor_ = 0;
  bool anchored_ = false;
  bool lastWasKeyDown_ = false;
  bool raisedTimerResolution_ = false;
  HANDLE timer_ = nullptr;  // the high-resolution timer, when Windows has it
};

}  // namespace

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const StopRequest& /*stop*/, std::string& /*whyNot*/) {
  return std::make_unique<Win32KeyboardHost>();
}

}  // namespace morvane
