#include "ledlink/wait_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace morvane {
namespace {

// One call into the schedule, in microsecond ticks.
struct Call {
  bool keyDown = false;  // KeyDownAt(at) instead of WaitEnd(milliseconds, at)
  int64_t at = 0;
  uint32_t milliseconds = 0;
  int64_t expectedEnd = 0;  // for waits
};

Call Down(int64_t at) { return {true, at, 0, 0}; }
Call Wait(uint32_t milliseconds, int64_t at, int64_t expectedEnd) { return {false, at, milliseconds, expectedEnd}; }

TEST(WaitScheduleTest, WaitsEndOnTheScheduleOfTheLastKeyDown) {
  struct Case {
    const char* name;
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {"a symbol on time: the key-up call and a late wake-up inside it are made up",
       {Down(0), Wait(10, 60, 10'000), Wait(10, 10'400, 20'000)}},
      {"a late key-down moves the schedule on instead of shortening the next symbol",
       {Down(0), Wait(10, 50, 10'000), Wait(10, 10'050, 20'000), Down(23'000), Wait(10, 23'050, 33'000),
        Wait(10, 33'050, 43'000)}},
      {"a stall past the whole symbol leaves the second wait nothing to do",
       {Down(0), Wait(10, 50, 10'000), Wait(10, 25'000, 20'000), Down(25'100), Wait(10, 25'150, 35'100)}},
      {"clearing: the start pattern comes 120 ms after the clearing batch",
       {Down(0), Wait(20, 30, 20'000), Wait(100, 20'500, 120'000), Down(120'010), Wait(0, 120'020, 120'010)}},
      {"a wait before any key-down counts from itself", {Wait(5, 7'000, 12'000), Wait(5, 12'300, 17'000)}},
      {"the closing step's short wait", {Down(1'000), Wait(2, 1'040, 3'000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitSchedule schedule(1000);
    for (const Call& call : c.calls) {
      if (call.keyDown) {
        schedule.KeyDownAt(call.at);
      } else {
        EXPECT_EQ(schedule.WaitEnd(call.milliseconds, call.at), call.expectedEnd) << "wait asked at " << call.at;
      }
    }
  }
}

// A host that sleeps until each end the schedule gives and wakes up late by
// varying amounts, with host calls of varying length: every symbol stands at
// least two steps, and longer only by the lateness of the wake-up before the
// next key-down, or by a stall that ran past the whole symbol.
TEST(WaitScheduleTest, SymbolsStandTwoStepsAndOnlyLateKeyDownsAddUp) {
  const int64_t lateness[] = {0, 30, 700, 5, 12'000, 0, 90, 2'500, 40, 0, 25'000, 300, 7};
  const int64_t callTime[] = {20, 400, 60, 9'000, 50, 11'000, 3};
  const uint32_t stepMs = 10;
  const int64_t step = stepMs * 1000;
  WaitSchedule schedule(1000);
  int64_t now = 0;
  for (size_t i = 0; i < 60; ++i) {
    const int64_t downCall = callTime[i % std::size(callTime)];
    const int64_t upCall = callTime[(i + 3) % std::size(callTime)];
    const int64_t holdLate = lateness[i % std::size(lateness)];
    const int64_t settleLate = lateness[(i + 5) % std::size(lateness)];
    SCOPED_TRACE(i);

    const int64_t keyDown = now;
    schedule.KeyDownAt(keyDown);
    now += downCall;
    now = std::max(now, schedule.WaitEnd(stepMs, now)) + holdLate;
    now += upCall;
    now = std::max(now, schedule.WaitEnd(stepMs, now)) + settleLate;

    const int64_t firstHalf = std::max(downCall, step) + holdLate + upCall;
    EXPECT_EQ(now - keyDown, std::max(firstHalf, 2 * step) + settleLate);
    EXPECT_GE(now - keyDown, 2 * step);
  }
}

}  // namespace
}  // namespace morvane
