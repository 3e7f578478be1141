// The indicator timeline: what a keyboard, the key device among them, sees of
// the host's Caps Lock, Num Lock and Scroll Lock indicators, change by change.
// The simulated host records one; the real-host test fixtures build one from
// what they observe; the LED receiver (sim/led_receiver.h) decodes it.
#ifndef MORVANE_SIM_INDICATOR_TIMELINE_H_
#define MORVANE_SIM_INDICATOR_TIMELINE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "ledlink/lock.h"

namespace morvane {

// One entry of the timeline. Times are microseconds on the source's own
// clock, never decreasing along the timeline.
struct IndicatorEvent {
  enum class Kind {
    kChange,    // `lock` went to `on`
    kBatchEnd,  // the changes since the previous batch end came together (one
                // SendInput call, one write): the levels are complete
  };
  Kind kind = Kind::kChange;
  uint64_t timeUs = 0;
  Lock lock = Lock::kCaps;
  bool on = false;
};

using IndicatorTimeline = std::vector<IndicatorEvent>;

// For sources that see changes but not the batches they came in (an X
// server's indicator events, the LED events a keyboard device receives):
// returns the changes with a batch end after each group. A change joins the
// group before it when it comes at most maxGapUs after that group's last
// change and changes a lock the group has not changed yet: a batch of the
// signal changes each lock at most once. Batch ends already in `changes` are
// kept.
IndicatorTimeline GroupIntoBatches(std::span<const IndicatorEvent> changes, uint64_t maxGapUs);

// The grouping window for a signal of the given step time: one step, at
// least 1 ms (the resolution of an X server's times) and at most 100 ms.
// Every batch of the signal is held two steps before the next one, and the
// clearing 120 ms; the changes of one batch come within a millisecond on a
// quiet machine, but up to several milliseconds apart on a loaded virtual
// machine.
uint64_t WindowForStep(int stepMs);

}  // namespace morvane

#endif  // MORVANE_SIM_INDICATOR_TIMELINE_H_
