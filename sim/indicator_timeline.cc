/*
 * Gives access to indicator levels by lock and restores batch ends to a bare list of changes.
 * GroupIntoBatches works in one pass, and WindowForStep supplies a gap limit for it in
 * microseconds.
 */
#include "sim/indicator_timeline.h"

#include <algorithm>

namespace morvane {

const char* LockName(Lock lock) {
  switch (lock) {
    case Lock::kCaps:
      return "Caps Lock";
    case Lock::kNum:
      return "Num Lock";
    case Lock::kScroll:
      return "Scroll Lock";
  }
  return "?";
}

bool LevelOf(const IndicatorLevels& levels, Lock lock) {
  switch (lock) {
    case Lock::kCaps:
      return levels.caps;
    case Lock::kNum:
      return levels.num;
    case Lock::kScroll:
      return levels.scroll;
  }
  return false;
}

void SetLevel(IndicatorLevels& levels, Lock lock, bool on) {
  switch (lock) {
    case Lock::kCaps:
      levels.caps = on;
      break;
    case Lock::kNum:
      levels.num = on;
      break;
    case Lock::kScroll:
      levels.scroll = on;
      break;
  }
}

bool AnyOn(const IndicatorLevels& levels) { return levels.caps || levels.num || levels.scroll; }

std::string LevelsText(const IndicatorLevels& levels) {
  auto onOff = [](bool on) { return on ? "on" : "off"; };
  return std::string("caps ") + onOff(levels.caps) + ", num " + onOff(levels.num) + ", scroll " + onOff(levels.scroll);
}

IndicatorTimeline GroupIntoBatches(std::span<const IndicatorEvent> changes, uint64_t maxGapUs) {
  IndicatorTimeline timeline;
  // Each group holds at least one change and gets at most one added end, so twice the input is
  // enough.
  timeline.reserve(2 * changes.size());
  bool open = false;     // changes since the last batch end
  IndicatorLevels seen;  // the locks the open batch changed
  uint64_t lastUs = 0;
  for (const IndicatorEvent& event : changes) {
    if (event.kind == IndicatorEvent::Kind::kBatchEnd) {
      open = false;
      seen = {};
    } else {
      if (open && (event.timeUs - lastUs > maxGapUs || LevelOf(seen, event.lock))) {
        // The end carries the time of the group's last change, not of the event that split it off,
        // so times never decrease.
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
