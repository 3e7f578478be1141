#include "platform/windows/host_windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ledlink/keyboard_host.h"
#include "platform/windows/lock_key_hook.h"
#include "platform/windows/stop_catcher.h"

#include <windows.h>

namespace morvane {
namespace {

// The seam's records are Windows keyboard INPUTs, field for field and value
// for value.
static_assert(kVkCapital == VK_CAPITAL && kVkNumLock == VK_NUMLOCK && kVkScroll == VK_SCROLL);
static_assert(kInputKeyboard == INPUT_KEYBOARD && kKeyEventKeyUp == KEYEVENTF_KEYUP);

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

// A stroke of ours that the hook has not seen this long after its batch was
// injected was held back: input into a window of higher integrity (UIPI) and
// onto the secure desktop is dropped without an error. Normally the hook sees
// it within milliseconds.
constexpr int64_t kNotAppliedAfterMs = 1000;

// How often a check looks again while it waits for the hook.
constexpr DWORD kSeenPollMs = 1;

int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The extra information the host's strokes carry, so that the hook knows
// them: unique to the process and to the host within it, so that another
// morvane, or another host of this process, is someone else. The low
// kOwnSequenceBits stay clear for each record's number.
uintptr_t OwnTag() {
  static std::atomic<uint32_t> hosts{0};
  static_assert(sizeof(uintptr_t) == 8, "the tag takes 64 bits");
  static_assert(kOwnSequenceBits <= 24, "the record number fits below the host's number");
  const uint64_t tag = (uint64_t{GetCurrentProcessId()} << 32) | (uint64_t{hosts.fetch_add(1) & 0xFF} << 24);
  return static_cast<uintptr_t>(tag);
}

class WindowsKeyboardHost final : public KeyboardHost {
 public:
  const char* Route() const override { return kWindowsRoute; }
  explicit WindowsKeyboardHost(const StopRequest* stop)
      : stop_(stop), stopRaised_(static_cast<HANDLE>(StopRaisedEvent())), ownTag_(OwnTag()), hook_(ownTag_) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerSecond_ = frequency.QuadPart;
    // The default tick of 15.6 ms would stretch every step of the signal.
    raisedTimerResolution_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  }
  ~WindowsKeyboardHost() override {
    if (timer_ != nullptr) CloseHandle(timer_);
    if (raisedTimerResolution_) timeEndPeriod(1);
  }
  WindowsKeyboardHost(const WindowsKeyboardHost&) = delete;
  WindowsKeyboardHost& operator=(const WindowsKeyboardHost&) = delete;
  WindowsKeyboardHost(WindowsKeyboardHost&&) = delete;
  WindowsKeyboardHost& operator=(WindowsKeyboardHost&&) = delete;

  int16_t GetKeyState(int virtualKey) override {
    const int16_t state = ::GetKeyState(virtualKey);
    // The signal starts from the state just read. The hook sees a stroke
    // before it takes effect: one that this read already shows came before
    // the watch begins.
    hook_.Watch(virtualKey);
    return state;
  }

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
      // The signal's records carry no extra information of their own: the
      // host's tag and the record's number go there.
      input.ki.dwExtraInfo = OwnStrokeTag(ownTag_, nextRecord_ + i);
    }
    const int64_t callTicks = Ticks();
    const unsigned injected = ::SendInput(count, inputs.data(), sizeof(INPUT));
    if (injected > 0) {
      lastInjectedRecord_ = nextRecord_ + injected - 1;
      lastInjectedTicks_ = callTicks;
    }
    for (unsigned i = 0; i < injected; ++i) {
      if (records[i].virtualKey == kVkScroll && (records[i].flags & kKeyEventKeyUp) == 0) {
        scrollDownRecords_.push_back(nextRecord_ + i);
      }
    }
    nextRecord_ += count;
    lastWasKeyDown_ = (records[0].flags & kKeyEventKeyUp) == 0;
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
  // (counted from the first wait when nothing was injected yet), or until
  // the stop request is raised.
  void Sleep(uint32_t milliseconds) override { Wait(milliseconds, true); }

  // The same deadlines; a stop request does not end it.
  void Hold(uint32_t milliseconds) override { Wait(milliseconds, false); }

  // A stray lock key first; then whether the hook has seen every record
  // injected so far, waiting for that up to kNotAppliedAfterMs after the last
  // one went out. The first disturbance found stays.
  Disturbance CheckDisturbance() override {
    if (disturbance_ == Disturbance::kNone && lastInjectedRecord_ != 0) {
      const int64_t giveUp = lastInjectedTicks_ + kNotAppliedAfterMs * ticksPerSecond_ / 1000;
      while (hook_.OwnStrokesSeenUpTo() < lastInjectedRecord_ && !hook_.StrayChangeSeen() && Ticks() < giveUp) {
        ::Sleep(kSeenPollMs);
      }
      if (hook_.StrayChangeSeen()) {
        disturbance_ = Disturbance::kStrayChange;
      } else if (hook_.OwnStrokesSeenUpTo() < lastInjectedRecord_) {
        disturbance_ = Disturbance::kNotApplied;
      }
    }
    if (disturbance_ == Disturbance::kNone && hook_.StrayChangeSeen()) disturbance_ = Disturbance::kStrayChange;
    return disturbance_;
  }

  // The hook's count: Scroll Lock key-downs that were not ours.
  int StrayScrollChanges() override { return hook_.StrayScrollPresses(); }

  // Our Scroll Lock key-downs past the last record the hook saw: Windows
  // held them back, and no keyboard showed them.
  int UnappliedScrollChanges() override {
    const uint32_t seenUpTo = hook_.OwnStrokesSeenUpTo();
    return static_cast<int>(std::ranges::count_if(scrollDownRecords_, [seenUpTo](uint32_t r) { return r > seenUpTo; }));
  }

  bool HookInstalled() const { return hook_.Installed(); }

 private:
  void Wait(uint32_t milliseconds, bool stopEndsIt) {
    if (!anchored_) {
      anchor_ = Ticks();
      anchored_ = true;
    }
    const int64_t deadline = anchor_ + static_cast<int64_t>(milliseconds) * ticksPerSecond_ / 1000;
    // Only a wait that ends in a key-down decides when the indicators change
    // next; the hold between key-down and key-up needs no precision, so it
    // costs no polling.
    const int64_t pollTicks = lastWasKeyDown_ ? 0 : kPollUs * ticksPerSecond_ / 1'000'000;
    if (!SleepUntil(deadline - pollTicks, stopEndsIt)) {
      // The waits after this one count from the stop, not from a deadline
      // not reached.
      anchor_ = Ticks();
      return;
    }
    while (Ticks() < deadline) {
      if (stopEndsIt && StopRaised()) {
        anchor_ = Ticks();
        return;
      }
      SwitchToThread();
    }
    anchor_ = deadline;
  }

  // Blocks until the performance counter reaches deadline or a little later:
  // on the high-resolution timer when there is one, else on a timeout,
  // rounded up so as never to end early. Returns false when the stop request
  // ended the wait (only when stopEndsIt).
  bool SleepUntil(int64_t deadline, bool stopEndsIt) {
    // The catcher sets the event along with the request. It stays set until
    // the catcher is gone: one that another request left set is no reason to
    // wake again.
    bool watchStop = stopEndsIt && stop_ != nullptr && stopRaised_ != nullptr;
    for (;;) {
      if (stopEndsIt && StopRaised()) return false;
      const int64_t left = deadline - Ticks();
      if (left <= 0) return true;
      std::array<HANDLE, 2> handles{};
      DWORD count = 0;
      if (watchStop) handles[count++] = stopRaised_;
      DWORD timeoutMs = static_cast<DWORD>((left * 1000 + ticksPerSecond_ - 1) / ticksPerSecond_);
      if (timer_ != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -std::max<int64_t>(1, left * 10'000'000 / ticksPerSecond_);  // relative, in 100 ns
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
          handles[count++] = timer_;
          timeoutMs = INFINITE;
        }
      }
      if (count == 0) {
        ::Sleep(timeoutMs);
        continue;
      }
      const DWORD woke = WaitForMultipleObjects(count, handles.data(), FALSE, timeoutMs);
      if (woke == WAIT_FAILED) {
        ::Sleep(static_cast<DWORD>((left * 1000 + ticksPerSecond_ - 1) / ticksPerSecond_));
      } else if (watchStop && woke == WAIT_OBJECT_0 && !StopRaised()) {
        watchStop = false;
      }
    }
  }

  bool StopRaised() const { return stop_ != nullptr && stop_->Raised(); }

  const StopRequest* stop_;  // null: nothing ends the waits early
  HANDLE stopRaised_;        // the catcher's event; not ours to close
  uintptr_t ownTag_;
  LockKeyHook hook_;
  uint32_t nextRecord_ = 1;                  // the number the next record injected gets
  std::vector<uint32_t> scrollDownRecords_;  // the numbers of our Scroll Lock key-down records
  uint32_t lastInjectedRecord_ = 0;          // the number of the last record Windows took; 0: none yet
  int64_t lastInjectedTicks_ = 0;            // when the call that injected it began
  Disturbance disturbance_ = Disturbance::kNone;
  int64_t ticksPerSecond_ = 1;
  int64_t anchor_ = 0;
  bool anchored_ = false;
  bool lastWasKeyDown_ = false;
  bool raisedTimerResolution_ = false;
  HANDLE timer_ = nullptr;  // the high-resolution timer, when Windows has it
};

}  // namespace

std::unique_ptr<KeyboardHost> OpenWindowsKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot) {
  auto host = std::make_unique<WindowsKeyboardHost>(request.stop);
  if (!host->HookInstalled()) {
    whyNot = "cannot watch the keyboard input (no low-level keyboard hook), so a signal held back would go unnoticed";
    return nullptr;
  }
  return host;
}

}  // namespace morvane
