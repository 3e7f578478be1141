#include "sim/indicator_timeline.h"

#include <algorithm>

namespace morvane {

IndicatorTimeline GroupIntoBatches(std::span<const IndicatorEvent> changes, uint64_t maxGapUs) {
  IndicatorTimeline timeline;
  timeline.reserve(2 * changes.size());
  bool open = false;  // changes since the last batch end
  LockLevels seen;    // the locks the open batch changed
  uint64_t lastUs = 0;
  for (const IndicatorEvent& event : changes) {
    if (event.kind == IndicatorEvent::Kind::kBatchEnd) {
      open = false;
      seen = {};
    } else {
      if (open && (event.timeUs - lastUs > maxGapUs || LevelOf(seen, event.lock))) {
        timeline.push_back({IndicatorEvent::Kind::kBatchEnd, lastUs, Lock::kCaps, false});
        seen = {};
      }
      open = true;
      SetLevel(seen, event.lock, true);
      lastUs = event.timeUs;
    }
    timeline.push_back(event);
  }
  if (open) timeline.push_back({IndicatorEvent::Kind::kBatchEnd, lastUs, Lock::kCaps, false});
  return timeline;
}

uint64_t WindowForStep(int stepMs) {
  // Negative steps become 0 before the cast; otherwise they would wrap to huge values and give
  // 100'000 instead of 1000.
  return std::clamp<uint64_t>(static_cast<uint64_t>(std::max(stepMs, 0)) * 1000, 1000, 100'000);
}

}  // namespace morvane
