#include "ledlink/led_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace morvane {
namespace {

std::vector<uint8_t> Sent(const LedMessage& message) {
  return {message.bytes.begin(), message.bytes.begin() + message.length};
}

// Entry i carries modifier 0x80 + i and code i + 1, so every slot is
// distinguishable and no value collides with a repeat byte below.
KeyConfig NumberedConfig(int entryCount) {
  KeyConfig config;
  for (int i = 0; i < kMaxEntries; ++i) {
    config.entries[static_cast<size_t>(i)] = {0x80 + i, i + 1};
  }
  config.entryCount = entryCount;
  config.repeatMask = static_cast<int32_t>(0xA5C33C11u);
  return config;
}

TEST(BuildLedMessageTest, TwoEntryExample) {
  KeyConfig config;
  config.entries[0] = {kLeftShift, 0x04};
  config.entries[1] = {0, 0};
  config.entryCount = 2;
  std::vector<uint8_t> expected = {0x40, 0x0A, 0x02, 0x04};
  expected.resize(19, 0);
  EXPECT_EQ(Sent(BuildLedMessage(config)), expected);
}

TEST(BuildLedMessageTest, FormFollowsEntryCount) {
  const struct {
    int entryCount;
    int length;
  } cases[] = {{0, 19}, {1, 19}, {8, 19}, {9, 35}, {16, 35}, {17, 101}, {48, 101}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entryCount);
    const LedMessage message = BuildLedMessage(NumberedConfig(c.entryCount));
    EXPECT_EQ(message.length, c.length);
    EXPECT_EQ(message.bytes[0], 0x40);
    // Slots past the form stay out of the buffer, whatever the table holds.
    for (size_t at = static_cast<size_t>(c.length); at < message.bytes.size(); ++at) {
      ASSERT_EQ(message.bytes[at], 0) << "offset " << at;
    }
  }
}

// Every slot of each form sits where the device expects it.
TEST(BuildLedMessageTest, LayoutOfEachForm) {
  for (const int entryCount : {8, 16, 48}) {
    SCOPED_TRACE(entryCount);
    const KeyConfig config = NumberedConfig(entryCount);
    const LedMessage message = BuildLedMessage(config);

    std::vector<uint8_t> expected = {0x40, 0x0A};
    auto addEntries = [&](int first, int last) {
      for (int i = first; i <= last; ++i) {
        expected.push_back(static_cast<uint8_t>(0x80 + i));
        expected.push_back(static_cast<uint8_t>(i + 1));
      }
    };
    addEntries(0, 7);
    expected.push_back(0x11);  // repeat bits 0..7
    if (entryCount > 8) addEntries(8, 15);
    if (entryCount > 16) {
      expected.push_back(0x3C);  // repeat bits 8..15
      addEntries(16, 31);
      expected.push_back(0xC3);  // repeat bits 16..23; bits 24..31 go nowhere
      addEntries(32, 47);
    }
    EXPECT_EQ(Sent(message), expected);
  }
}

// The parser presets the code of entry 8; the short form must not carry it.
TEST(BuildLedMessageTest, PresetOfEntryEightStaysOutOfShortForm) {
  KeyConfig config;
  config.entryCount = 8;
  const LedMessage message = BuildLedMessage(config);
  ASSERT_EQ(message.length, 19);
  for (size_t at = 2; at < message.bytes.size(); ++at) EXPECT_EQ(message.bytes[at], 0) << "offset " << at;
}

TEST(BuildLedMessageTest, BounceByte) {
  const struct {
    int32_t bounceMs;
    uint8_t byte;
  } cases[] = {{0, 10}, {-1, 10}, {-300, 10}, {10, 10}, {1, 1}, {255, 255}, {256, 0}, {300, 44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bounceMs);
    KeyConfig config;
    config.entryCount = 2;
    config.bounceMs = c.bounceMs;
    EXPECT_EQ(BuildLedMessage(config).bytes[1], c.byte);
  }
}

TEST(BuildLedMessageTest, ValuesGoOutAsLowEightBits) {
  KeyConfig config;
  config.entries[0] = {-1, 260};
  config.entries[7] = {0x1FF, -256};
  config.entries[47] = {256 + 0x42, -2};
  config.entryCount = 48;
  const LedMessage message = BuildLedMessage(config);
  EXPECT_EQ(message.bytes[2], 0xFF);
  EXPECT_EQ(message.bytes[3], 0x04);
  EXPECT_EQ(message.bytes[16], 0xFF);
  EXPECT_EQ(message.bytes[17], 0x00);
  EXPECT_EQ(message.bytes[99], 0x42);
  EXPECT_EQ(message.bytes[100], 0xFE);
}

TEST(BuildLedMessageTest, RepeatBitsBeyondTheEntriesStillGoOut) {
  KeyConfig config;
  config.entryCount = 2;
  config.repeatMask = 1 << 5;
  const LedMessage message = BuildLedMessage(config);
  EXPECT_EQ(message.length, 19);
  EXPECT_EQ(message.bytes[18], 0x20);
}

// The counts of Scroll Lock changes after the start pattern that complete a
// message for the key device: 4 x L + 1 for the three forms, no other.
TEST(MessageLengthOfScrollChangesTest, IsTheFormForTheCountsOfTheThreeLengthsOnly) {
  for (int changes = -1; changes <= 500; ++changes) {
    const int length = changes == 77 ? 19 : changes == 141 ? 35 : changes == 405 ? 101 : 0;
    EXPECT_EQ(MessageLengthOfScrollChanges(changes), length) << changes;
  }
}

// The form LedMessageLengthOf names is the one BuildLedMessage builds.
TEST(LedMessageLengthOfTest, IsTheFormBuilt) {
  for (int entryCount = 0; entryCount <= kMaxEntries; ++entryCount) {
    KeyConfig config;
    config.entryCount = entryCount;
    EXPECT_EQ(BuildLedMessage(config).length, LedMessageLengthOf(entryCount)) << entryCount;
  }
}

// At the largest step time a form allows its signal, clearing included,
// lasts an hour at most; one millisecond more and it lasts longer.
TEST(MaxLedStepMsTest, KeepsEachFormWithinAnHour) {
  const auto signalMs = [](int length, int64_t stepMs) { return 120 + 2 * stepMs + 8 * stepMs * length + 2; };
  for (const int length : kLedMessageLengths) {
    const int most = MaxLedStepMs(length);
    EXPECT_LE(signalMs(length, most), kLongestLedSignalMs) << length;
    EXPECT_GT(signalMs(length, most + 1), kLongestLedSignalMs) << length;
  }
  EXPECT_EQ(kMaxLedStepMs, 4444);
}

}  // namespace
}  // namespace morvane
