// Watches the Caps Lock, Num Lock and Scroll Lock indicators of an X server
// the way a key device sees them, as an indicator timeline for the LED
// receiver (sim/led_receiver.h). For the X11 tests and the X11 bench watcher.
#ifndef MORVANE_TESTING_X11_INDICATOR_OBSERVER_H_
#define MORVANE_TESTING_X11_INDICATOR_OBSERVER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sim/indicator_timeline.h"

// Xlib's own names, declared here to keep <X11/Xlib.h> out of the header.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
union _XEvent;     // NOLINT(bugprone-reserved-identifier)

namespace morvane {

// The three levels after one indicator event, at the event's server time
// (milliseconds of the server's monotonic clock).
struct IndicatorSample {
  uint32_t timeMs = 0;
  LockLevels levels;
};

// A client of its own on the display, subscribed to every indicator change
// of the core keyboard.
class IndicatorObserver {
 public:
  IndicatorObserver() = default;
  ~IndicatorObserver();
  IndicatorObserver(const IndicatorObserver&) = delete;
  IndicatorObserver& operator=(const IndicatorObserver&) = delete;

  // Returns false and sets error when the display cannot be watched.
  bool Open(const std::string& displayName, std::string& error);

  // The levels as the server has them now.
  LockLevels Read();
  // Sets the levels the way a user's lock keys leave them: Caps and Num
  // Lock as locked modifiers, Scroll Lock as the named indicator. Waits until
  // the server has them.
  void Set(const LockLevels& levels);
  // The locked real modifiers of the core keyboard.
  unsigned LockedModifiers();
  // Presses and releases the lock's key through XTest, as a person at a
  // keyboard would, and waits until the server has handled both. Returns
  // false when the server has no XTEST extension or no key for the lock. On
  // the usual keymaps the Scroll Lock key changes no indicator.
  bool PressKey(Lock lock);

  // Records the indicator events that arrive within timeoutMs (none: only
  // those already received).
  void Collect(int timeoutMs);
  // Waits until the server has answered a request sent now, then records
  // every event it sent before the answer.
  void SyncAndCollect();
  // The samples recorded so far; the record starts empty again.
  std::vector<IndicatorSample> TakeSamples();
  // The samples recorded so far, kept.
  const std::vector<IndicatorSample>& samples() const { return samples_; }

 private:
  void Record(const _XEvent& event);

  _XDisplay* display_ = nullptr;
  int xkbEventType_ = 0;
  int bit_[kLockCount] = {-1, -1, -1};  // indicator bits, by lock
  unsigned numLockMask_ = 0;
  unsigned long scrollLockName_ = 0;  // the Atom of "Scroll Lock"
  std::vector<IndicatorSample> samples_;
};

// The samples as an indicator timeline for the LED receiver, given the levels
// before them: one change per indicator that a sample changed (Scroll Lock
// first, then Caps Lock and Num Lock, should one sample change several),
// grouped into batches by WindowForStep(stepMs). Samples that change nothing
// (other indicators) leave nothing.
IndicatorTimeline TimelineOf(const LockLevels& before, const std::vector<IndicatorSample>& samples, int stepMs);

}  // namespace morvane

#endif  // MORVANE_TESTING_X11_INDICATOR_OBSERVER_H_
