#include "keycheck/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_layouts.h"

namespace morvane {
namespace {

constexpr int32_t kCtrl = 0x01;
constexpr int32_t kShift = 0x02;
constexpr int32_t kAlt = 0x04;

TEST(TerminalKeysTest, NamesWhatATerminalSendsForAKey) {
  struct Case {
    const char* bytes;
    int32_t usage;
    int32_t modifiers;
  } cases[] = {
      {"a", 0x04, 0},
      {"Z", 0x1d, kShift},
      {"0", 0x27, 0},
      {"!", 0x1e, kShift},
      {"?", 0x38, kShift},
      {"\r", 0x28, 0},
      {"\t", 0x2b, 0},
      {" ", 0x2c, 0},
      {"\x7f", 0x2a, 0},
      {"\x01", 0x04, kCtrl},
      {"\x1a", 0x1d, kCtrl},
      {"\x1b"
       "a",
       0x04, kAlt},
      {"\x1b"
       "\x02",
       0x05, kAlt | kCtrl},
      {"\x1bOP", 0x3a, 0},
      {"\x1bOS", 0x3d, 0},
      {"\x1b[15~", 0x3e, 0},
      {"\x1b[21~", 0x43, 0},
      {"\x1b[24~", 0x45, 0},
      {"\x1b[[A", 0x3a, 0},
      {"\x1b[[E", 0x3e, 0},
      {"\x1b[A", 0x52, 0},
      {"\x1b[D", 0x50, 0},
      {"\x1bOB", 0x51, 0},
      {"\x1b[1;5C", 0x4f, kCtrl},
      {"\x1b[1;2P", 0x3a, kShift},
      {"\x1b[3~", 0x4c, 0},
      {"\x1b[5;3~", 0x4b, kAlt},
      {"\x1b[Z", 0x2b, kShift},
  };
  for (const Case& c : cases) {
    std::string pending = c.bytes;
    const std::vector<TypedKey> keys = DecodeTerminalBytes(pending, false);
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(keys[0].usage, c.usage) << c.bytes + 1;
    EXPECT_EQ(keys[0].modifiers, c.modifiers) << c.bytes + 1;
    EXPECT_TRUE(keys[0].bytes.empty());
    EXPECT_TRUE(pending.empty());
  }
}

// On a known layout a character is the key that types it there, and says
// what arrived where that is not the US layout's key; a character no key
// types names none; control keys and sequences read as before.
TEST(TerminalKeysTest, ReadsCharactersThroughTheLayout) {
  const KeyboardLayout french = FrenchTestLayout();
  const struct {
    const char* bytes;
    int32_t usage;
    int32_t modifiers;
    const char* typed;
    const char* unnamed;
  } cases[] = {
      {"q", 0x04, 0, "q", ""},         // the key a
      {"a", 0x14, 0, "a", ""},         // the key q
      {"A", 0x14, kShift, "A", ""},    // the key q with Shift
      {"1", 0x1E, kShift, "1", ""},    // the digits take Shift
      {"\xc3\xa9", 0x1F, 0, "é", ""},  // digit2
      {"b", 0x05, 0, "", ""},          // as on a US layout
      {"x", 0, 0, "", "x"},            // no key types it here
      {"\x01", 0x14, kCtrl, "", ""},   // Ctrl with the key that types a
      {"\x1bq", 0x04, kAlt, "q", ""},  // Alt with the key a
      {"\r", 0x28, 0, "", ""},        {" ", 0x2c, 0, "", ""}, {"\x1b[A", 0x52, 0, "", ""},
  };
  for (const auto& c : cases) {
    std::string pending = c.bytes;
    const std::vector<TypedKey> keys = DecodeTerminalBytes(pending, true, &french);
    ASSERT_EQ(keys.size(), 1u) << c.bytes;
    EXPECT_EQ(keys[0].usage, c.usage) << c.bytes;
    EXPECT_EQ(keys[0].modifiers, c.modifiers) << c.bytes;
    EXPECT_EQ(keys[0].typed, c.typed) << c.bytes;
    EXPECT_EQ(keys[0].bytes, c.unnamed) << c.bytes;
  }
  // A layout not known reads as a US layout does.
  const KeyboardLayout unknown;
  std::string pending = "q1";
  const std::vector<TypedKey> keys = DecodeTerminalBytes(pending, true, &unknown);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].usage, 0x14);
  EXPECT_EQ(keys[1].usage, 0x1E);
  EXPECT_EQ(keys[1].modifiers, 0);
  EXPECT_TRUE(keys[0].typed.empty());
}

// A lone Esc may lead a sequence: it waits for more until the bytes are
// whole; then it is the Esc key.
TEST(TerminalKeysTest, AnEscWaitsForTheRestOfItsSequence) {
  std::string pending = "a\x1b";
  std::vector<TypedKey> keys = DecodeTerminalBytes(pending, false);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(pending, "\x1b");
  pending += "[1;";
  EXPECT_TRUE(DecodeTerminalBytes(pending, false).empty());
  pending += "5A";
  keys = DecodeTerminalBytes(pending, false);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].usage, 0x52);
  EXPECT_EQ(keys[0].modifiers, kCtrl);
  pending = "\x1b";
  keys = DecodeTerminalBytes(pending, true);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].usage, 0x29);
  EXPECT_TRUE(pending.empty());
}

// Nothing is dropped: what names no key comes back as its bytes, whole.
TEST(TerminalKeysTest, BytesItCannotNameComeBackAsTheyAre) {
  for (const std::string& bytes :
       {std::string("\x1b[99~"), std::string("\xc3\xa9"), std::string("\x1b[1;5X"), std::string("\xff")}) {
    std::string pending = bytes + "b";
    const std::vector<TypedKey> keys = DecodeTerminalBytes(pending, false);
    ASSERT_EQ(keys.size(), 2u) << bytes;
    EXPECT_EQ(keys[0].usage, 0);
    EXPECT_EQ(keys[0].bytes, bytes);
    EXPECT_EQ(keys[1].usage, 0x05);
  }
  // A sequence cut short, once nothing more comes.
  std::string pending = "\x1b[1;";
  const std::vector<TypedKey> keys = DecodeTerminalBytes(pending, true);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].bytes, "\x1b[1;");
}

}  // namespace
}  // namespace morvane
