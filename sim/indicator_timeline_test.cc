#include "sim/indicator_timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// A timeline as text: "S1 C0 |" is Scroll on, Caps off, batch end; each
// change carries its time in microseconds after an @.
std::string Text(const IndicatorTimeline& timeline) {
  std::string text;
  for (const IndicatorEvent& event : timeline) {
    if (!text.empty()) text += ' ';
    if (event.kind == IndicatorEvent::Kind::kBatchEnd) {
      text += '|';
      continue;
    }
    text += "CNS"[IndexOf(event.lock)];
    text += event.on ? '1' : '0';
    text += '@' + std::to_string(event.timeUs);
  }
  return text;
}

IndicatorEvent Change(uint64_t timeUs, Lock lock, bool on) { return {IndicatorEvent::Kind::kChange, timeUs, lock, on}; }

TEST(GroupIntoBatchesTest, ChangesCloseTogetherMakeOneBatch) {
  const struct {
    const char* name;
    std::vector<IndicatorEvent> changes;
    uint64_t maxGapUs;
    std::string expected;
  } cases[] = {
      {"nothing", {}, 2500, ""},
      {"one change", {Change(7, Lock::kNum, true)}, 2500, "N1@7 |"},
      {"same time",
       {Change(1000, Lock::kScroll, false), Change(1000, Lock::kCaps, true), Change(21000, Lock::kScroll, true)},
       2500,
       "S0@1000 C1@1000 | S1@21000 |"},
      {"gap at the window joins, one above it does not",
       {Change(0, Lock::kScroll, true), Change(2500, Lock::kCaps, true), Change(5001, Lock::kNum, true)},
       2500,
       "S1@0 C1@2500 | N1@5001 |"},
      // Each change is measured from the one before, not from the batch's first.
      {"a chain of close changes",
       {Change(0, Lock::kCaps, true), Change(2000, Lock::kNum, true), Change(4000, Lock::kScroll, true)},
       2500,
       "C1@0 N1@2000 S1@4000 |"},
      // Scroll, then Caps, then Caps again: the second Caps change is no part
      // of the batch, however soon it comes.
      {"a lock changed twice",
       {Change(0, Lock::kScroll, true), Change(100, Lock::kCaps, true), Change(200, Lock::kCaps, false),
        Change(300, Lock::kScroll, false)},
       2500,
       "S1@0 C1@100 | C0@200 S0@300 |"},
      {"batch ends of the source are kept",
       {Change(0, Lock::kCaps, true),
        {IndicatorEvent::Kind::kBatchEnd, 0, Lock::kCaps, false},
        Change(10, Lock::kNum, true)},
       2500,
       "C1@0 | N1@10 |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(GroupIntoBatches(c.changes, c.maxGapUs)), c.expected);
  }
}

TEST(IndicatorTimelineTest, WindowIsOneStepWithinBounds) {
  EXPECT_EQ(WindowForStep(10), 10'000u);
  EXPECT_EQ(WindowForStep(100), 100'000u);
  EXPECT_EQ(WindowForStep(500), 100'000u);  // keeps the clearing apart from the start
  EXPECT_EQ(WindowForStep(0), 1'000u);
  EXPECT_EQ(WindowForStep(-5), 1'000u);
}

}  // namespace
}  // namespace morvane
