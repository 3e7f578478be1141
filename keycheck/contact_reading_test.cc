#include "keycheck/contact_reading.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/test_support.h"

namespace morvane {
namespace {

constexpr int32_t kA = 0x04;
constexpr int32_t kB = 0x05;
constexpr int32_t kLeftCtrl = 0xE0;
constexpr int32_t kLeftShift = 0xE1;

KeyEvent Typed(int32_t usage, int32_t modifiers, uint64_t timeMs) {
  KeyEvent event = KeyAt(KeyMotion::kTyped, usage, timeMs, "");
  event.modifiers = modifiers;
  return event;
}

// Feeds every event; the contacts that came whole.
std::vector<ContactReading> Read(ContactReader& reader, const std::vector<KeyEvent>& events) {
  std::vector<ContactReading> whole;
  for (const KeyEvent& event : events) {
    if (std::optional<ContactReading> reading = ReadKey(reader, event)) whole.push_back(*reading);
  }
  return whole;
}

TEST(ContactReadingTest, ReadsAContactFromItsKeys) {
  struct Case {
    const char* what;
    std::vector<KeyEvent> events;
    std::vector<int32_t> closing;
    std::vector<int32_t> opening;
    bool repeated;
    uint64_t heldMs;
  } cases[] = {
      {"a tap", {KeyAt(KeyMotion::kDown, kA, 10), KeyAt(KeyMotion::kUp, kA, 40)}, {kA}, {}, false, 30},
      {"Ctrl+b held with repeats",
       {KeyAt(KeyMotion::kDown, kLeftCtrl, 0), KeyAt(KeyMotion::kDown, kB, 0), KeyAt(KeyMotion::kRepeat, kB, 500),
        KeyAt(KeyMotion::kUp, kB, 1200), KeyAt(KeyMotion::kUp, kLeftCtrl, 1200)},
       {kLeftCtrl, kB},
       {},
       true,
       1200},
      {"the release entry's key as the press key goes up, its shared modifier held",
       {KeyAt(KeyMotion::kDown, kLeftShift, 0), KeyAt(KeyMotion::kDown, kA, 0), KeyAt(KeyMotion::kUp, kA, 800),
        KeyAt(KeyMotion::kDown, kB, 800), KeyAt(KeyMotion::kUp, kB, 830), KeyAt(KeyMotion::kUp, kLeftShift, 830)},
       {kLeftShift, kA},
       {kLeftShift, kB},
       false,
       800},
      {"a key up never seen down, a repeat of a key not held",
       {KeyAt(KeyMotion::kUp, kB, 0), KeyAt(KeyMotion::kRepeat, kB, 5), KeyAt(KeyMotion::kDown, kA, 10),
        KeyAt(KeyMotion::kDown, kA, 11), KeyAt(KeyMotion::kUp, kA, 40)},
       {kA},
       {},
       false,
       30},
  };
  for (const Case& c : cases) {
    ContactReader reader;
    const std::vector<ContactReading> whole = Read(reader, c.events);
    ASSERT_EQ(whole.size(), 1u) << c.what;
    EXPECT_EQ(whole[0].closing, c.closing) << c.what;
    EXPECT_EQ(whole[0].opening, c.opening) << c.what;
    EXPECT_EQ(whole[0].repeated, c.repeated) << c.what;
    EXPECT_EQ(whole[0].heldMs, c.heldMs) << c.what;
    EXPECT_EQ(whole[0].keyboard, "pad") << c.what;
    EXPECT_TRUE(whole[0].releaseSeen) << c.what;
    EXPECT_FALSE(ContactUnderway(reader)) << c.what;
  }
}

TEST(ContactReadingTest, AContactIsWholeOnlyOnceEveryKeyIsUp) {
  ContactReader reader;
  EXPECT_TRUE(Read(reader, {KeyAt(KeyMotion::kDown, kLeftCtrl, 0), KeyAt(KeyMotion::kDown, kA, 0),
                            KeyAt(KeyMotion::kUp, kA, 50)})
                  .empty());
  EXPECT_TRUE(ContactUnderway(reader));
  const std::vector<ContactReading> whole = Read(reader, {KeyAt(KeyMotion::kUp, kLeftCtrl, 60)});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].closing, (std::vector<int32_t>{kLeftCtrl, kA}));
}

// A terminal's keys: the same key again soon is its repeat; another key, or
// the time passing, makes the one before whole.
TEST(ContactReadingTest, TypedKeysRepeatWithinTheirTimeAndEndOnAnotherKey) {
  ContactReader reader;
  EXPECT_FALSE(ReadKey(reader, Typed(kA, 1, 0)));    // Ctrl+a
  EXPECT_FALSE(ReadKey(reader, Typed(kA, 1, 600)));  // its repeat
  EXPECT_EQ(TypedKeyWholeAtMs(reader), 600 + kTypedRepeatMs);
  EXPECT_FALSE(FinishTypedKey(reader, 600 + kTypedRepeatMs - 1));
  const std::optional<ContactReading> first = ReadKey(reader, Typed(kB, 0, 700));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->closing, (std::vector<int32_t>{kLeftCtrl, kA}));
  EXPECT_TRUE(first->repeated);
  EXPECT_FALSE(first->releaseSeen);
  // The same key after its time is a new press, the one before whole.
  const std::optional<ContactReading> second = FinishTypedKey(reader, 700 + kTypedRepeatMs);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->closing, (std::vector<int32_t>{kB}));
  EXPECT_FALSE(second->repeated);
  EXPECT_FALSE(TypedKeyWholeAtMs(reader));
  EXPECT_FALSE(ContactUnderway(reader));
}

}  // namespace
}  // namespace morvane
