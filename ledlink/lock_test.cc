#include "ledlink/lock.h"

#include <gtest/gtest.h>

#include <optional>

namespace morvane {
namespace {

TEST(LockTest, LevelsByLock) {
  LockLevels levels;
  SetLevel(levels, Lock::kNum, true);
  SetLevel(levels, Lock::kScroll, true);
  EXPECT_EQ(levels, (LockLevels{false, true, true}));
  EXPECT_FALSE(LevelOf(levels, Lock::kCaps));
  EXPECT_TRUE(LevelOf(levels, Lock::kNum));
  EXPECT_TRUE(AnyOn(levels));
  EXPECT_FALSE(AnyOn(LockLevels{}));
  EXPECT_EQ(LevelsText(levels), "caps off, num on, scroll on");
}

TEST(LockTest, KeysAndLocks) {
  const struct {
    int virtualKey = 0;
    std::optional<Lock> lock;
  } kCases[] = {
      {0x14, Lock::kCaps},  {0x90, Lock::kNum},   {0x91, Lock::kScroll},          {0x00, std::nullopt},
      {0x41, std::nullopt}, {0x92, std::nullopt}, {0x14 + 0x10000, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.virtualKey);
    EXPECT_EQ(LockOfKey(c.virtualKey), c.lock);
    if (c.lock) {
      EXPECT_EQ(VirtualKeyOf(*c.lock), c.virtualKey);
    }
  }
  EXPECT_STREQ(LockName(Lock::kNum), "Num Lock");
  for (const Lock lock : kAllLocks) EXPECT_EQ(kAllLocks[IndexOf(lock)], lock);
}

}  // namespace
}  // namespace morvane
