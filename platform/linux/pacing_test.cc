#include "platform/linux/pacing.h"

#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "testing/sigusr1_interrupter.h"

namespace morvane {
namespace {

constexpr int64_t kMs = 1'000'000;

// With the stop raised already, WaitPaced counts its wait and returns at
// once: the bookkeeping without the sleeping.
void Waits(Pacing& pacing, std::initializer_list<uint32_t> milliseconds) {
  StopRequest stopped;
  stopped.Raise(130);
  for (const uint32_t wait : milliseconds) EXPECT_FALSE(WaitPaced(pacing, wait, &stopped));
}

TEST(PacingTest, TheStepIsHalfTheLongestSpanOfWaitsBetweenTwoBatches) {
  Pacing pacing;
  EXPECT_EQ(EndOfLastStepNs(pacing), 0);
  Waits(pacing, {120});  // the clearing before the first batch counts for nothing
  NoteBatchAt(pacing, 1000 * kMs);
  EXPECT_EQ(pacing.stepMs, 0u);
  EXPECT_EQ(EndOfLastStepNs(pacing), 1000 * kMs);
  const struct {
    std::initializer_list<uint32_t> waits;
    uint32_t step = 0;
  } kBatches[] = {{{20, 20}, 20}, {{10, 10}, 20}, {{50, 50}, 50}, {{2}, 50}};
  int64_t batchNs = 1000 * kMs;
  for (const auto& batch : kBatches) {
    Waits(pacing, batch.waits);
    batchNs += 200 * kMs;
    NoteBatchAt(pacing, batchNs);
    EXPECT_EQ(pacing.stepMs, batch.step);
    EXPECT_EQ(pacing.waitedMs, 0u);
    EXPECT_EQ(EndOfLastStepNs(pacing), batchNs + int64_t{batch.step} * kMs);
  }
}

TEST(PacingTest, WaitsCountFromTheLastBatchNotFromTheCall) {
  Pacing pacing;
  const int64_t batchNs = MonotonicNs() - 1000 * kMs;
  NoteBatchAt(pacing, batchNs);
  // Long past: no sleep at all.
  EXPECT_TRUE(WaitPaced(pacing, 5, nullptr));
  EXPECT_TRUE(WaitPaced(pacing, 5, nullptr));
  EXPECT_EQ(pacing.waitsFromNs, batchNs + 10 * kMs);
  EXPECT_EQ(pacing.waitedMs, 10u);

  // Counted from a moment still to come, the wait lasts until then.
  CountWaitsFrom(pacing, MonotonicNs() + 5 * kMs);
  EXPECT_TRUE(WaitPaced(pacing, 1, nullptr));
  EXPECT_GE(MonotonicNs(), pacing.waitsFromNs);
}

TEST(PacingTest, BeforeAnythingIsCountedAWaitCountsFromItsCall) {
  Pacing pacing;
  const int64_t before = MonotonicNs();
  EXPECT_TRUE(WaitPaced(pacing, 2, nullptr));
  EXPECT_GE(pacing.waitsFromNs, before + 2 * kMs);
  EXPECT_GE(MonotonicNs(), pacing.waitsFromNs);
  EXPECT_EQ(pacing.lastBatchNs, 0);
}

TEST(PacingTest, ASignalEndsTheSleepOnlyOnceTheStopIsRaised) {
  StopRequest stop;
  {
    const Sigusr1Interrupter interrupter;
    const int64_t untilNs = MonotonicNs() + 30 * kMs;
    EXPECT_TRUE(SleepUntilNs(untilNs, &stop));
    EXPECT_GE(MonotonicNs(), untilNs);
    EXPECT_TRUE(SleepUntilNs(MonotonicNs() + 10 * kMs, nullptr));
    stop.Raise(143);
    // A whole minute asked for; the next signal ends it.
    EXPECT_FALSE(SleepUntilNs(MonotonicNs() + 60'000 * kMs, &stop));
  }
}

// Every host that keeps a pacing wakes on time while it lives, and leaves
// the thread's slack as it found it.
TEST(PacingTest, APacingLowersTheTimerSlackWhileItLives) {
  ASSERT_EQ(prctl(PR_SET_TIMERSLACK, 50'000UL), 0);
  {
    const Pacing pacing;
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK), 1);
  }
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK), 50'000);
}

}  // namespace
}  // namespace morvane
