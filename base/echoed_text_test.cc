#include "base/echoed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(EchoedTextTest, EveryByteOutsideThePrintableRangeIsEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"enter", "'enter'"},
      {"", "''"},
      {"a b~\\", "'a b~\\'"},
      {"20\x1b[2J", "'20\\x1b[2J'"},
      {"\a\b\t\n\v\f\r", "'\\x07\\x08\\x09\\x0a\\x0b\\x0c\\x0d'"},
      {std::string("a\0b", 3), "'a\\x00b'"},
      {"\x7f\x80\xff", "'\\x7f\\x80\\xff'"},
      {"\xc3\xa9", "'\\xc3\\xa9'"},
      {"\x1f\x20\x7e\x7f", "'\\x1f ~\\x7f'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Echoed(c.text), c.shown);
    EXPECT_EQ("'" + PrintableBytes(c.text) + "'", c.shown);
  }
}

// Names a person reads in their own script keep their letters; what a
// terminal would act on, or show as something else, is still escaped.
TEST(EchoedTextTest, PrintableTextKeepsVisibleUtf8AndEscapesTheRest) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Clavier été Straße ё € 😀", "Clavier été Straße ё € 😀"},
      {"de\x1b[31m", "de\\x1b[31m"},
      {"a\x7f", "a\\x7f"},
      {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},              // C1 CSI, as terminals read it
      {"\xc2\xa0", "\xc2\xa0"},                      // no-break space: past the C1 controls
      {"\xc3", "\\xc3"},                             // cut sequence
      {"\xc3(", "\\xc3("},                           // broken sequence
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong '/' in three bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << PrintableBytes(c.text);
  EXPECT_EQ(ShownDeviceName("Clavier français\n"), "Clavier français");
}

TEST(EchoedTextTest, ALongTextIsCutAndItsLengthSaid) {
  const std::string exact(kEchoedCharacters, 'a');
  EXPECT_EQ(Echoed(exact), "'" + exact + "'");
  EXPECT_EQ(Echoed(std::string(100000, 'a')), "'" + exact + "...' (100000 bytes)");
  EXPECT_EQ(Echoed(exact + "b"), "'" + exact + "...' (61 bytes)");
  // An escape is never cut in two: 59 letters leave no room for \x1b.
  EXPECT_EQ(Echoed(std::string(59, 'a') + "\x1b"), "'" + std::string(59, 'a') + "...' (60 bytes)");
  std::string fifteenEscapes;
  for (int i = 0; i < 15; ++i) fifteenEscapes += "\\x1b";
  EXPECT_EQ(Echoed(std::string(20, '\x1b')), "'" + fifteenEscapes + "...' (20 bytes)");
  EXPECT_EQ(Echoed(std::string(100, 'a'), kEchoWhole), "'" + std::string(100, 'a') + "'");
  EXPECT_EQ(Echoed("abcdef", 3), "'abc...' (6 bytes)");
}

TEST(EchoedTextTest, WordsEachEchoed) {
  EXPECT_EQ(EchoedWords({}), "");
  EXPECT_EQ(EchoedWords({"usb"}), "'usb'");
  EXPECT_EQ(EchoedWords({"usb", "\x1b[2J", ""}), "'usb', '\\x1b[2J', ''");
}

}  // namespace
}  // namespace morvane
