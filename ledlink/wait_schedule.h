// Keeps the waits of the LED signal on a schedule, for keyboard hosts that
// have a clock. A wait asked for after a key-down batch ends that long after
// the batch plus every wait asked since, so late wake-ups and host calls
// inside a symbol cost the signal nothing; a key-down batch that itself comes
// late moves the schedule on, so no later symbol is held shorter to make up
// for it. The levels of every symbol therefore stand at least the waits the
// encoder asked for, and the signal runs over its floor only by how late the
// waits before key-down batches wake up.
#ifndef MORVANE_LEDLINK_WAIT_SCHEDULE_H_
#define MORVANE_LEDLINK_WAIT_SCHEDULE_H_

#include <cstdint>

namespace morvane {

class WaitSchedule {
 public:
  // Times are in ticks of the host's monotonic clock.
  explicit WaitSchedule(int64_t ticksPerMs) : ticksPerMs_(ticksPerMs) {}

  // A key-down batch took effect at now.
  void KeyDownAt(int64_t now) {
    anchor_ = now;
    anchored_ = true;
  }

  // When a wait of milliseconds that starts at now is to end. Before the
  // first key-down batch the schedule starts at the first wait.
  int64_t WaitEnd(uint32_t milliseconds, int64_t now) {
    if (!anchored_) KeyDownAt(now);
    anchor_ += int64_t{milliseconds} * ticksPerMs_;
    return anchor_;
  }

 private:
  int64_t ticksPerMs_;
  int64_t anchor_ = 0;
  bool anchored_ = false;
};

}  // namespace morvane

#endif  // MORVANE_LEDLINK_WAIT_SCHEDULE_H_
