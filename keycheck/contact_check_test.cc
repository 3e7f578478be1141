#include "keycheck/contact_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr int32_t kA = 0x04;
constexpr int32_t kB = 0x05;
constexpr int32_t kF13 = 0x68;
constexpr int32_t kLeftCtrl = 0xE0;
constexpr int32_t kLeftShift = 0xE1;
constexpr int32_t kRightShift = 0xE5;

ContactReading Sent(std::vector<int32_t> closing, std::vector<int32_t> opening = {}, bool repeated = false,
                    uint64_t heldMs = 100) {
  ContactReading reading;
  reading.closing = std::move(closing);
  reading.opening = std::move(opening);
  reading.repeated = repeated;
  reading.heldMs = heldMs;
  return reading;
}

ContactReading Typed(std::vector<int32_t> closing, bool repeated = false) {
  ContactReading reading = Sent(std::move(closing), {}, repeated, 0);
  reading.releaseSeen = false;
  return reading;
}

TEST(ContactCheckTest, AskedOfContactTakesTheDeviceBytesOfItsTwoEntries) {
  KeyConfig config;
  config.entryCount = 4;
  config.entries[2] = KeyEntry{0x01, kB};                  // c b
  config.entries[3] = KeyEntry{0x100 | 0x02, 0x100 | kA};  // cut to left Shift with a
  config.repeatMask = 2;
  EXPECT_EQ(ContactsOfPairs(config), 2);
  const ContactAsked asked = AskedOfContact(config, 1);
  EXPECT_EQ(asked.closing, (std::vector<int32_t>{kLeftCtrl, kB}));
  EXPECT_EQ(asked.opening, (std::vector<int32_t>{kLeftShift, kA}));
  EXPECT_TRUE(asked.repeats);
  EXPECT_FALSE(AskedOfContact(config, 0).repeats);
  EXPECT_TRUE(AskedOfContact(config, 0).closing.empty());
  config.entryCount = 3;
  EXPECT_EQ(ContactsOfPairs(config), 2);
}

TEST(ContactCheckTest, KeysInWordsNameKeysThenModifiers) {
  EXPECT_EQ(KeysInWords({kLeftCtrl, kB}), "b with left Ctrl");
  EXPECT_EQ(KeysInWords({kLeftShift, kRightShift}), "left Shift and right Shift alone");
  EXPECT_EQ(KeysInWords({kA, kB}), "a and b");
  EXPECT_EQ(KeysInWords({}), "nothing");
  EXPECT_EQ(KeysInWords({0x03}), "0x03");
}

TEST(ContactCheckTest, TheLineSaysWhatDiffers) {
  const ContactAsked ctrlB{{kLeftCtrl, kB}, {}, false};
  const ContactAsked aThenB{{kA}, {kB}, false};
  const ContactAsked repeatingA{{kA}, {}, true};
  const ContactAsked rightShiftA{{kRightShift, kA}, {}, false};
  struct Case {
    ContactAsked asked;
    ContactReading sent;
    bool matched = false;
    const char* line = nullptr;
  } cases[] = {
      {ctrlB, Sent({kLeftCtrl, kB}), true, "contact 1 closes: b with left Ctrl; opens: nothing; no repeat; as asked"},
      {ctrlB, Sent({kB}), false, "contact 1 closes: b, asked b with left Ctrl; opens: nothing; no repeat"},
      {aThenB, Sent({kA}), false, "contact 1 closes: a; opens: nothing, asked b; no repeat"},
      {aThenB, Sent({kA}, {kB}), true, "contact 1 closes: a; opens: b; no repeat; as asked"},
      {ctrlB, Sent({kB, kLeftCtrl}, {}, true), false,
       "contact 1 closes: b with left Ctrl; opens: nothing; repeats, asked no repeat"},
      {repeatingA, Sent({kA}, {}, false, 1500), false, "contact 1 closes: a; opens: nothing; no repeat, asked repeat"},
      // Held too short to tell a repeat: no difference, but it says so.
      {repeatingA, Sent({kA}, {}, false, 300), true,
       "contact 1 closes: a; opens: nothing; no repeat seen, asked repeat: hold the contact 1.0 s to tell (held "
       "0.3 s); as asked, as far as seen here"},
      // A terminal tells no side of a modifier and sees no opening.
      {rightShiftA, Typed({kLeftShift, kA}), true,
       "contact 1 closes: a with left Shift; opens: not seen here; no repeat; as asked, as far as seen here"},
      {rightShiftA, Typed({kA}), false,
       "contact 1 closes: a, asked a with right Shift; opens: not seen here; no repeat"},
  };
  for (const Case& c : cases) {
    const ContactVerdict verdict = CheckContact(1, c.asked, c.sent);
    EXPECT_EQ(verdict.line, c.line);
    EXPECT_EQ(verdict.matched, c.matched) << c.line;
  }
}

TEST(ContactCheckTest, BytesThatNameNoKeyAreShownAndDiffer) {
  ContactReading reading = Typed({});
  reading.unnamed = "\x1b[99x";
  const ContactVerdict verdict = CheckContact(0, ContactAsked{{kA}, {}, false}, reading);
  EXPECT_FALSE(verdict.matched);
  EXPECT_EQ(verdict.line, "contact 0 closes: bytes 1b 5b 39 39 78, asked a; opens: not seen here; no repeat");
  EXPECT_EQ(DescribeContact(reading), "closes: bytes 1b 5b 39 39 78; opens: not seen here; no repeat");
}

// Read through the computer's layout: the line names the key and what the
// terminal read for it.
TEST(ContactCheckTest, TheLineSaysWhatTheKeyTypedHere) {
  ContactReading reading = Typed({kA});
  reading.typed = "q";
  const ContactVerdict verdict = CheckContact(0, ContactAsked{{kA}, {}, false}, reading);
  EXPECT_TRUE(verdict.matched);
  EXPECT_EQ(verdict.line,
            "contact 0 closes: a, typed q here; opens: not seen here; no repeat; as asked, as far as seen here");
  EXPECT_EQ(DescribeContact(reading), "closes: a, typed q here; opens: not seen here; no repeat");
}

TEST(ContactCheckTest, ATerminalShowsOnlyKeysItTypes) {
  EXPECT_TRUE(TerminalShows({kLeftCtrl, kA}));
  EXPECT_TRUE(TerminalShows({0x45}));  // F12
  EXPECT_FALSE(TerminalShows({kLeftShift}));
  EXPECT_FALSE(TerminalShows({kF13}));
  EXPECT_FALSE(TerminalShows({}));
}

}  // namespace
}  // namespace morvane
