#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace morvane {
namespace {

// Holds what one parse leaves behind. The config starts at its defaults, as ParseCommandLine
// requires, and ok starts false.
struct Parsed {
  bool ok = false;
  KeyConfig config;
  CapturingConsole console;
};

// Takes the arguments without the program name. Config and console are new on each call, so one
// case cannot leak settings or output into the next.
Parsed Parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  parsed.ok = ParseCommandLine(arguments, parsed.config, parsed.console);
  return parsed;
}

// Must match PrintUsage byte for byte. The first line is the message of a malformed number;
// UsageWith swaps that line for another, so its wording and the one cut off there have to change
// together.
const char kUsageText[] =
    "illegal key code 1\nUsage:\n"
    "Morvane <code1> [sScCaAgGnrbxd] <code2> [sScCaAgG]\n"
    "code1 = sended when pressing key\n"
    "code2 = sended when releasing key, 0 if none\n"
    "s=shift left, c=ctrl left, a=alt left, g=gui left, n=normal\n"
    "S=shift right, C=ctrl right, A=alt right, G=gui right\n"
    "r=repeat key as long as key is pressed\n"
    "sScCaAgG\tsecond key\n"
    "b=bounce time in ms in next argument\n"
    "x=stack clear time in s in next argument, 0 possible if stacker without clear\n"
    "d=print debug info\n";

// The edges sit at 2^31. For -2147483648 the magnitude equals the limit, passes the digit loop and
// fits once negated; 2147483648 passes the loop too but fails the final check as a positive value.
// -2147483649 is dropped inside the loop, which is also what stops the 23-digit case before the
// 64-bit accumulator can overflow. One sign is accepted, with a digit right behind it, so "+-1"
// and "- 1" give nothing.
TEST(ReadNumberTest, FollowsScanfDecimalRules) {
  struct Case {
    const char* text = nullptr;
    std::optional<int32_t> expected;
  } cases[] = {
      {"42", 42},
      {"+42", 42},
      {"42abc", 42},
      {"-1", -1},
      {"0x1A", 0},
      {" \t\n7", 7},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" ", std::nullopt},
      {"abc", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.expected) << "text '" << c.text << "'";
  }
}

// The letter n matches no modifier bit, so it fills the flag position without changing anything.
TEST(ParseCommandLineTest, PlainPairsGiveEntriesAndKeepDefaults) {
  const Parsed p = Parse({"4", "n", "0", "n"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.config.entryCount, 2);
  EXPECT_EQ(p.config.entries[0].code, 4);
  EXPECT_EQ(p.config.entries[0].modifier, 0);
  EXPECT_EQ(p.config.entries[1].code, 0);
  // Entry 8 is the one slot whose default code is not 0. Filling unused slots with zeros instead
  // of copying the defaults would show up here.
  EXPECT_EQ(p.config.entries[8].code, 255);
  EXPECT_EQ(p.config.repeatMask, 0);
  EXPECT_EQ(p.config.bounceMs, 0);
  EXPECT_EQ(p.config.ledStepMs, 100);
  EXPECT_FALSE(p.config.stackClearSet);
  EXPECT_FALSE(p.config.debug);
  EXPECT_TRUE(p.console.out.empty());
  EXPECT_TRUE(p.console.err.empty());
}

// Letters map to bits in the order csagCSAG, from bit 0 up: cSG is 0x01 + 0x20 + 0x80 = 0xA1. Bits
// are combined with OR, so the doubled letter in "ss" still gives 0x02.
TEST(ParseCommandLineTest, ModifierLettersAndFlagStringEnd) {
  // Some literals below are split after a \x escape because such an escape takes in all the hex
  // digits that follow: written in one piece, \xA9 and the letter c would form a single escape.
  struct Case {
    std::vector<std::string> arguments;
    int32_t modifier;
  } cases[] = {
      {{"4", "s", "0"}, 0x02},
      {{"4", "cSG"}, 0xA1},
      {{"4", "csagCSAG"}, 0xFF},
      {{"4", "ss"}, 0x02},
      {{"4", "s c"}, 0x02},   // a blank ends the flag string
      {{"4", "s\tc"}, 0x02},  // so does a control character
      {{"4",
        "s\xC3\xA9"
        "c"},
       0x02},             // and a byte from 0x80 up
      {{"4", " sc"}, 0},  // ignored whole when it starts outside the range
      {{"4", ""}, 0},
      {{"4", "5"}, 0},  // a number in a flag position does nothing
      {{"4",
        "nB~\x7F"
        "X"},
       0},
      {{"4",
        "\x7F"
        "s"},
       0x02},  // 0x7F is still part of the flag string
  };
  // The failure text reads arguments[1], so a case needs at least two arguments.
  for (const Case& c : cases) {
    const Parsed p = Parse(c.arguments);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.config.entries[0].modifier, c.modifier) << "flags '" << c.arguments[1] << "'";
  }
}

// Position decides the meaning, not content: 5 is consumed as the flags of 4 and 6 becomes the
// next code. The last code may go without flags, which gives two entries from three arguments.
TEST(ParseCommandLineTest, NumberInFlagPositionIsAFlagString) {
  const Parsed p = Parse({"4", "5", "6"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.config.entryCount, 2);
  EXPECT_EQ(p.config.entries[0].code, 4);
  EXPECT_EQ(p.config.entries[1].code, 6);
}

// The bit is the entry index divided by 2, so either entry of a contact can set it: index 1 gives
// bit 0 and index 4 gives bit 2, together 1 + 4 = 5.
TEST(ParseCommandLineTest, RepeatLetterSetsTheContactBit) {
  const Parsed p = Parse({"4", "n", "0", "rn", "5", "n", "0", "n", "6", "Rn", "0", "n"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.config.repeatMask, 5);  // entries 1 and 4: contacts 0 and 2
}

// The coded form of the help's third example. The pair 30 b is read into slot 4, b moves 30 to
// bounceMs and lowers the index to 3, and the step after the pair brings it back to 4, which
// becomes entryCount.
TEST(ParseCommandLineTest, DocumentedExample) {
  const Parsed p = Parse({"4", "s", "0", "n", "5", "rc", "0", "n", "30", "b"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.config.entryCount, 4);
  EXPECT_EQ(p.config.entries[0].modifier, 0x02);
  EXPECT_EQ(p.config.entries[0].code, 4);
  EXPECT_EQ(p.config.entries[2].modifier, 0x01);
  EXPECT_EQ(p.config.entries[2].code, 5);
  EXPECT_EQ(p.config.repeatMask, 2);
  EXPECT_EQ(p.config.bounceMs, 30);
  EXPECT_EQ(p.config.entries[4].code, 0);  // the bounce time is no key for contact 2
}

// A value letter lowers the index by one and the parser raises it again after the pair, so the
// next pair reuses the same slot.
TEST(ParseCommandLineTest, ValuePairsSetSettingsInsteadOfEntries) {
  {
    const Parsed p = Parse({"4", "n", "0", "n", "20", "b"});
    EXPECT_EQ(p.config.bounceMs, 20);
    EXPECT_EQ(p.config.entryCount, 2);
  }
  {
    // Letters after a value letter act on the entry read before.
    const Parsed p = Parse({"4", "n", "0", "n", "20", "bs"});
    // b has already stepped back from index 2 to 1 when s is applied, so Shift lands on the entry
    // with code 0 and not on the slot that held 20.
    EXPECT_EQ(p.config.bounceMs, 20);
    EXPECT_EQ(p.config.entries[1].modifier, 0x02);
    EXPECT_EQ(p.config.entries[2].modifier, 0);
  }
  {
    // A value pair may come first: the index goes from 0 to -1 and back to 0, and 4 is read as
    // entry 0.
    const Parsed p = Parse({"0", "x", "4", "n", "0", "n"});
    EXPECT_EQ(p.config.stackClearSec, 0);
    // The separate flag tells a stack-clear time given as 0 from one not given at all, since both
    // leave the number at 0.
    EXPECT_TRUE(p.config.stackClearSet);
    EXPECT_EQ(p.config.entryCount, 2);
    EXPECT_EQ(p.config.entries[0].code, 4);
  }
  {
    const Parsed p = Parse({"250", "t", "4", "n"});
    EXPECT_EQ(p.config.ledStepMs, 250);
    EXPECT_EQ(p.config.entryCount, 1);
  }
  {
    const Parsed p = Parse({"250", "T", "4", "n"});
    EXPECT_EQ(p.config.ledStepMs, 250);
  }
  {
    // Settings alone parse successfully with no entries. RunMorvane checks for that count itself
    // and ends with status 1 before it looks for a device.
    const Parsed p = Parse({"20", "b"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.config.bounceMs, 20);
    EXPECT_EQ(p.config.entryCount, 0);
  }
}

// Whatever value pairs were read into them, the slots from entryCount on go
// out at their defaults: both roads send them.
TEST(ParseCommandLineTest, SlotsFromEntryCountOnHoldTheirDefaults) {
  // KeyEntry initializers list the modifier before the code, so {0x02, 48} means Shift with code
  // 48.
  struct Case {
    std::vector<std::string> arguments;
    int entryCount;
    KeyEntry lastEntry;  // entry entryCount - 1, as given
  };
  // Fills the table completely: number k goes into entry k - 1, and no slot is left to be put back
  // to its default.
  std::vector<std::string> fortyEight;
  for (int k = 1; k <= 48; ++k) {
    fortyEight.push_back(std::to_string(k));
    fortyEight.push_back("s");
  }
  const Case cases[] = {
      {{"4", "s", "0", "n", "30", "b"}, 2, {0, 0}},
      {{"4", "s", "0", "n", "20", "t"}, 2, {0, 0}},
      {{"4", "s", "0", "n", "20", "T"}, 2, {0, 0}},
      {{"4", "s", "0", "n", "5", "x"}, 2, {0, 0}},
      // Read into index 8: entry 8 is back to its preset 255.
      {{"1", "n", "2", "n", "3", "n", "4", "n", "5", "n", "6", "n", "7", "n", "8", "n", "30", "b"}, 8, {0, 8}},
      // The second b takes entry 1 back.
      {{"4", "n", "7", "n", "20", "bb"}, 1, {0, 4}},
      // Letters after the value letter still act on the entry before.
      {{"4", "n", "0", "n", "20", "bs"}, 2, {0x02, 0}},
      {{"4", "n", "0", "n", "20", "bsr"}, 2, {0x02, 0}},
      {{"30", "b", "4", "s", "0", "n"}, 2, {0, 0}},
      {fortyEight, 48, {0x02, 48}},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.arguments);
    const std::string label = c.arguments[c.arguments.size() - 2] + " " + c.arguments.back();
    ASSERT_TRUE(p.ok) << label;
    ASSERT_EQ(p.config.entryCount, c.entryCount) << label;
    // Needs an entryCount of at least 1; a case made up of value pairs alone would index slot -1.
    const KeyEntry& last = p.config.entries[static_cast<size_t>(c.entryCount - 1)];
    EXPECT_EQ(last.modifier, c.lastEntry.modifier) << label;
    EXPECT_EQ(last.code, c.lastEntry.code) << label;
    const KeyConfig defaults;
    for (int slot = c.entryCount; slot < kMaxEntries; ++slot) {
      const KeyEntry& entry = p.config.entries[static_cast<size_t>(slot)];
      EXPECT_EQ(entry.modifier, 0) << label << ", slot " << slot;
      EXPECT_EQ(entry.code, defaults.entries[static_cast<size_t>(slot)].code) << label << ", slot " << slot;
    }
  }
  // After b the index is 1, so r marks contact 1 / 2 = 0 and sets bit 0. The repeat bit belongs to
  // the contact and survives the clearing of slot 2.
  EXPECT_EQ(Parse({"4", "n", "0", "n", "20", "bsr"}).config.repeatMask, 1);
  // The first b stores 20, then the second overwrites it with entry 1's code 7 and drops that
  // entry.
  EXPECT_EQ(Parse({"4", "n", "7", "n", "20", "bb"}).config.bounceMs, 7);
}

TEST(ParseCommandLineTest, SecondValueLetterTakesTheEarlierEntry) {
  // 7 n is entry 0; "9 bx": b takes 9, x takes entry 0's code 7 and the next
  // pair replaces entry 0.
  const Parsed p = Parse({"7", "n", "9", "bx", "5", "s"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.config.bounceMs, 9);
  EXPECT_EQ(p.config.stackClearSec, 7);
  EXPECT_TRUE(p.config.stackClearSet);
  // The index runs 1, 0, -1 through "bx" and returns to 0 for the next pair. Slot 0 is cleared
  // before 5 s is read into it, so nothing of 7 n remains.
  EXPECT_EQ(p.config.entryCount, 1);
  EXPECT_EQ(p.config.entries[0].code, 5);
  EXPECT_EQ(p.config.entries[0].modifier, 0x02);
}

TEST(ParseCommandLineTest, LettersBelowIndexZeroDoNothing) {
  // In the first pair's flag string, b lowers the index to -1: what follows
  // names no entry. d still acts; the next pair is read at index 0.
  const Parsed p = Parse({"20", "bsrxtdb", "4", "n"});
  ASSERT_TRUE(p.ok);
  // The closing b meets index -1 and is skipped. Were it to lower the index again, the step after
  // the pair would leave it at -1 and the next pair would have no slot.
  EXPECT_EQ(p.config.bounceMs, 20);
  EXPECT_EQ(p.config.repeatMask, 0);
  EXPECT_FALSE(p.config.stackClearSet);
  EXPECT_EQ(p.config.ledStepMs, 100);
  // The debug letter is handled before the check for a negative index, which is why it works where
  // the others do not.
  EXPECT_TRUE(p.config.debug);
  EXPECT_EQ(p.config.entryCount, 1);
  EXPECT_EQ(p.config.entries[0].code, 4);
  EXPECT_EQ(p.config.entries[0].modifier, 0);
}

// A dash counts as the start of an option when a letter follows one or two dashes, so "-", "--1"
// and "-_h" get the plain number message. 2147483648 ends here too: it does not fit, and a leading
// digit rules out a key name.
TEST(ParseCommandLineTest, IllegalNumberPrintsUsageAndStops) {
  struct Case {
    std::vector<std::string> arguments;
    // Whether debug was switched on before the refusal. ".5" fails after the flag string d was
    // applied, and the config keeps what was read by then; RunMorvane relies on this to print its
    // version line even for a refused command line.
    bool debug;
  } cases[] = {
      // Only an argument that begins with a letter can be a key name.
      {{"_abc"}, false},     {{"4", "n", "#abc", "n"}, false}, {{"4", "d", ".5"}, true}, {{""}, false},
      {{"-"}, false},        {{"2147483648", "n"}, false},     {{"--1"}, false},         {{"-_h"}, false},
      {{"\xC3\xA9"}, false},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.arguments);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.console.err, kUsageText);
    EXPECT_TRUE(p.console.out.empty());
    EXPECT_EQ(p.config.debug, c.debug);
  }
}

// The usage text with another first line.
std::string UsageWith(const std::string& message) {
  // Cuts by the length of the old message, so the kept part begins with the line break before
  // "Usage:".
  return message + std::string(kUsageText).substr(std::string("illegal key code 1").size());
}

// Numbers are tried before names, so 1 is code 1 while digit1 and KEY_1 give 0x1e. In the case a
// esc b, the word esc is read as the letters e, s and c and sets modifiers on a, which this table
// does not compare.
TEST(ParseCommandLineTest, KeyNamesStandForTheirCodes) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<int32_t> codes;
  } cases[] = {
      {{"enter", "n", "esc", "s"}, {0x28, 0x29}},
      {{"ENTER", "n", "Esc"}, {0x28, 0x29}},
      {{"KEY_ENTER", "n", "key_esc"}, {0x28, 0x29}},
      {{"a", "s", "z"}, {0x04, 0x1d}},
      {{"f13", "n", "F24", "n", "KEY_F13"}, {0x68, 0x73, 0x68}},
      {{"kp1", "n", "kpenter", "n", "KEY_KP0"}, {0x59, 0x58, 0x62}},
      {{"digit1", "n", "KEY_1", "n", "1", "n"}, {0x1e, 0x1e, 1}},  // a plain 1 stays the number 1
      {{"leftshift", "n", "rightgui"}, {0xe0 + 1, 0xe7}},
      {{"4", "n", "enter", "n", "-1", "n", "space"}, {4, 0x28, -1, 0x2c}},  // names among numbers
      {{"a", "esc", "b"}, {0x04, 0x05}},                 // a name in a flag position is a flag string
      {{"enter", "n", "30", "b", "tab"}, {0x28, 0x2b}},  // a number before a value letter
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.arguments);
    ASSERT_TRUE(p.ok) << p.console.err;
    EXPECT_TRUE(p.console.err.empty());
    ASSERT_EQ(p.config.entryCount, static_cast<int32_t>(c.codes.size())) << c.arguments[0];
    for (size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(p.config.entries[i].code, c.codes[i]) << c.arguments[0] << " entry " << i;
    }
  }
}

// A line with names reads exactly as the same line with codes, letters and
// value pairs included.
TEST(ParseCommandLineTest, NamesAndCodesGiveTheSameConfig) {
  // The letter b appears in both roles: in a code position it is the key with code 5, after 30 it
  // is the value letter.
  const Parsed named = Parse({"a", "s", "0", "n", "b", "rc", "0", "n", "30", "b", "250", "t", "5", "x"});
  const Parsed coded = Parse({"4", "s", "0", "n", "5", "rc", "0", "n", "30", "b", "250", "t", "5", "x"});
  ASSERT_TRUE(named.ok);
  ASSERT_TRUE(coded.ok);
  EXPECT_EQ(named.config.entryCount, coded.config.entryCount);
  // Walks the whole table, not just up to entryCount, because the slots behind the entries are
  // sent as well.
  for (size_t i = 0; i < named.config.entries.size(); ++i) {
    EXPECT_EQ(named.config.entries[i].code, coded.config.entries[i].code) << i;
    EXPECT_EQ(named.config.entries[i].modifier, coded.config.entries[i].modifier) << i;
  }
  EXPECT_EQ(named.config.repeatMask, coded.config.repeatMask);
  EXPECT_EQ(named.config.bounceMs, coded.config.bounceMs);
  EXPECT_EQ(named.config.ledStepMs, coded.config.ledStepMs);
  EXPECT_EQ(named.config.stackClearSec, coded.config.stackClearSec);
  EXPECT_EQ(named.config.stackClearSet, coded.config.stackClearSet);
}

TEST(ParseCommandLineTest, RefusedWordsPrintWhyAndTheUsage) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
    bool debug;
  } cases[] = {
      {{"entr", "n"}, "unknown key name 'entr'; did you mean 'enter'? (morvane --keys lists every name)", false},
      {{"4", "d", "Entr"}, "unknown key name 'Entr'; did you mean 'enter'? (morvane --keys lists every name)", true},
      {{"KEY_ENTR"}, "unknown key name 'KEY_ENTR'; did you mean 'KEY_ENTER'? (morvane --keys lists every name)", false},
      {{"4", "n", "xyzzy"}, "unknown key name 'xyzzy' (morvane --keys lists every name)", false},
      {{"abc"}, "unknown key name 'abc' (morvane --keys lists every name)", false},
      {{"one", "n"}, "unknown key name 'one' (morvane --keys lists every name)", false},
      // A key name where a value pair needs a number.
      {{"enter", "b"}, "a bounce time needs a number, not the key name 'enter'", false},
      {{"4", "n", "f1", "x"}, "a stack-clear time needs a number, not the key name 'f1'", false},
      {{"esc", "t"}, "a step time needs a number, not the key name 'esc'", false},
      {{"esc", "dT"},
       "a step time needs a number, not the key name 'esc': the 'T' in 'dT' makes 'esc dT' a setting",
       true},
      {{"a", "shift", "0", "n"},
       "a step time needs a number, not the key name 'a': the 't' in 'shift' makes 'a shift' a setting",
       false},
      // A second value letter takes the entry before: a name there too.
      {{"tab", "n", "30", "bb"}, "a bounce time needs a number, not the key name 'tab'", false},
      // An option among other arguments, or one the tool does not know.
      {{"4", "n", "--help"}, "--help stands alone on the command line: morvane --help", false},
      {{"--keys", "4"}, "--keys stands alone on the command line: morvane --keys", false},
      {{"-h", "n"}, "-h stands alone on the command line: morvane -h", false},
      {{"--frobnicate"}, "unknown option '--frobnicate' (morvane --help lists the options)", false},
      {{"-x"}, "unknown option '-x' (morvane --help lists the options)", false},
      {{"4", "d", "--Version"}, "unknown option '--Version' (morvane --help lists the options)", true},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.arguments);
    EXPECT_FALSE(p.ok) << c.message;
    EXPECT_EQ(p.console.err, UsageWith(c.message));
    EXPECT_TRUE(p.console.out.empty());
    EXPECT_EQ(p.config.debug, c.debug) << c.message;
  }
}

// entries entries ("4 n" each), then more.
std::vector<std::string> EntriesThen(int entries, const std::vector<std::string>& more) {
  std::vector<std::string> arguments;
  for (int i = 0; i < entries; ++i) arguments.insert(arguments.end(), {"4", "n"});
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The step time the command line leaves may make the signal of its form
// last an hour at most; above that it is refused with the largest one the
// form allows, with t and T alike, once the whole line is read.
// Step times outside what the signal can keep: longer than an hour in all,
// or faster than a keyboard was shown to carry (a 0 ms step once signalled
// the whole message in 2 ms and reported it out).
TEST(ParseCommandLineTest, StepTimesOutsideTheSignalsRangeAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    const char* refusal;  // null: accepted
  } cases[] = {
      {EntriesThen(1, {"23375", "t"}), nullptr},
      {EntriesThen(8, {"23376", "t"}),
       "a step time of 23376 ms makes the 19-byte signal last over an hour; the largest step time for it is 23375 ms"},
      {EntriesThen(9, {"12765", "T"}), nullptr},
      {EntriesThen(16, {"12766", "T"}),
       "a step time of 12766 ms makes the 35-byte signal last over an hour; the largest step time for it is 12765 ms"},
      {EntriesThen(17, {"4444", "t"}), nullptr},
      {EntriesThen(47, {"4445", "t"}),
       "a step time of 4445 ms makes the 101-byte signal last over an hour; the largest step time for it is 4444 ms"},
      {EntriesThen(20, {"2147483647", "t"}),
       "a step time of 2147483647 ms makes the 101-byte signal last over an hour; the largest step time for it is "
       "4444 ms"},
      {{"2147483647", "t", "4", "n"},
       "a step time of 2147483647 ms makes the 19-byte signal last over an hour; the largest step time for it is "
       "23375 ms"},
      // The step time the line ends with counts.
      {EntriesThen(1, {"99999", "t", "100", "t"}), nullptr},
      {EntriesThen(1, {"100", "t", "99999", "t"}),
       "a step time of 99999 ms makes the 19-byte signal last over an hour; the largest step time for it is 23375 ms"},
      {EntriesThen(1, {"1", "t"}), nullptr},
      {EntriesThen(1, {"0", "t"}),
       "a step time of 0 ms is faster than a keyboard was shown to carry; the smallest step time is 1 ms"},
      {{"0", "t", "4", "n"},
       "a step time of 0 ms is faster than a keyboard was shown to carry; the smallest step time is 1 ms"},
      {EntriesThen(47, {"-2147483648", "t"}),
       "a step time of -2147483648 ms is faster than a keyboard was shown to carry; the smallest step time is 1 ms"},
      {EntriesThen(1, {"0", "t", "100", "t"}), nullptr},
      // No entry: nothing to send, said by the driver.
      {{"99999", "t"}, nullptr},
      {{"0", "t"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    const Parsed p = Parse(c.arguments);
    EXPECT_EQ(p.ok, c.refusal == nullptr);
    EXPECT_EQ(p.console.err, c.refusal == nullptr ? "" : UsageWith(c.refusal));
    EXPECT_EQ(p.console.out, "");
  }
  const Parsed debug = Parse(EntriesThen(1, {"30000", "td"}));
  EXPECT_FALSE(debug.ok);
  EXPECT_TRUE(debug.config.debug);
}

// Slot 1 holds the number 30 first and the name esc afterwards, and slot 2 holds 5 and then 50.
// The note of whether a slot came from a name therefore has to be rewritten with each code read,
// or a stale one would refuse a valid number.
TEST(ParseCommandLineTest, ValueLettersStillTakeNumbersNextToNames) {
  const Parsed p = Parse({"enter", "n", "30", "b", "esc", "n", "5", "x", "50", "t"});
  ASSERT_TRUE(p.ok) << p.console.err;
  EXPECT_EQ(p.config.entryCount, 2);
  EXPECT_EQ(p.config.entries[0].code, 0x28);
  EXPECT_EQ(p.config.entries[1].code, 0x29);
  EXPECT_EQ(p.config.bounceMs, 30);
  EXPECT_EQ(p.config.stackClearSec, 5);
  EXPECT_EQ(p.config.ledStepMs, 50);
}

TEST(ReadLoneCommandTest, AnOptionOrItsWordAloneCounts) {
  struct Case {
    std::vector<std::string> arguments;
    LoneOption option;
    const char* keysContaining;
  } cases[] = {
      {{"--help"}, LoneOption::kShowHelp, ""},
      {{"-h"}, LoneOption::kShowHelp, ""},
      {{"--version"}, LoneOption::kShowVersion, ""},
      {{"--keys"}, LoneOption::kListKeys, ""},
      // The words alone, in any case: help is also a key name, but alone it
      // never was a valid command line (a code without flags is no contact).
      {{"help"}, LoneOption::kShowHelp, ""},
      {{"HELP"}, LoneOption::kShowHelp, ""},
      {{"Version"}, LoneOption::kShowVersion, ""},
      {{"keys"}, LoneOption::kListKeys, ""},
      {{"--keys", "page"}, LoneOption::kListKeys, "page"},
      {{"keys", "KP"}, LoneOption::kListKeys, "KP"},
      {{"keyboards"}, LoneOption::kListKeyboards, ""},
      {{"--keyboards"}, LoneOption::kListKeyboards, ""},
      {{"keyboards", "usb"}, LoneOption::kNone, ""},
      {{"--keys", ""}, LoneOption::kListKeys, ""},  // every name holds the empty word
      {{"--keys", "a", "b"}, LoneOption::kNone, ""},
      {{"help", "n"}, LoneOption::kNone, ""},  // a pair: the key help
      {{"--help", "4"}, LoneOption::kNone, ""},
      {{"--version", "x"}, LoneOption::kNone, ""},
      {{"4", "--help"}, LoneOption::kNone, ""},
      {{"--", "help"}, LoneOption::kNone, ""},
      {{"--HELP"}, LoneOption::kNone, ""},
      {{"--hel"}, LoneOption::kNone, ""},
      {{"hel"}, LoneOption::kNone, ""},
      {{"-help"}, LoneOption::kNone, ""},
      {{"-1"}, LoneOption::kNone, ""},
      {{}, LoneOption::kNone, ""},
  };
  for (const Case& c : cases) {
    const LoneCommand command = ReadLoneCommand(c.arguments);
    const std::string shown = c.arguments.empty() ? "" : c.arguments[0] + (c.arguments.size() > 1 ? " ..." : "");
    EXPECT_EQ(command.option, c.option) << shown;
    EXPECT_EQ(command.keysContaining, c.keysContaining) << shown;
  }
}

TEST(TakeKeyboardWordsTest, LeadingOptionsGiveTheirWordsAndLeaveThePairs) {
  using Arguments = std::vector<std::string>;
  struct Case {
    Arguments arguments;
    bool valid;
    Arguments words;
    Arguments rest;
  } cases[] = {
      {{"4", "s"}, true, {}, {"4", "s"}},
      {{"--keyboard", "QEMU", "4", "s"}, true, {"QEMU"}, {"4", "s"}},
      {{"--keyboard", "a b", "--keyboard", "by-id", "--", "help", "n"}, true, {"a b", "by-id"}, {"--", "help", "n"}},
      // Only before the pairs: later it stays for the parser to refuse.
      {{"4", "s", "--keyboard", "x"}, true, {}, {"4", "s", "--keyboard", "x"}},
      {{"--keyboard"}, false, {}, {}},
      {{"--keyboard", "", "4", "s"}, false, {}, {}},
  };
  for (Case& c : cases) {
    CapturingConsole console;
    Arguments words;
    const bool valid = TakeKeyboardWords(c.arguments, words, console);
    EXPECT_EQ(valid, c.valid) << words.size();
    if (!c.valid) {
      EXPECT_NE(console.err.find("--keyboard needs a WORD"), std::string::npos) << console.err;
      continue;
    }
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(c.arguments, c.rest);
    EXPECT_EQ(console.err, "");
  }
}

TEST(PairArgumentsTest, ALeadingDoubleDashIsDropped) {
  using Arguments = std::vector<std::string>;
  EXPECT_EQ(PairArguments({"--", "a", "n"}), (Arguments{"a", "n"}));
  EXPECT_EQ(PairArguments({"--", "--", "n"}), (Arguments{"--", "n"}));  // only the first
  EXPECT_EQ(PairArguments({"a", "--", "n"}), (Arguments{"a", "--", "n"}));
  EXPECT_EQ(PairArguments({"--"}), Arguments{});
}

TEST(ParseCommandLineTest, StopsAtFortyEightEntriesWithNamesToo) {
  std::vector<std::string> arguments;
  for (int i = 0; i < 50; ++i) {
    arguments.push_back(i % 2 == 0 ? "f13" : "KEY_F24");
    arguments.push_back("s");
  }
  arguments.push_back("entr");  // beyond the table: not even read
  const Parsed p = Parse(arguments);
  // Success is the proof that the last word was not looked at: "entr" in a code position would be
  // refused.
  ASSERT_TRUE(p.ok) << p.console.err;
  EXPECT_EQ(p.config.entryCount, 48);
  EXPECT_EQ(p.config.entries[46].code, 0x68);
  EXPECT_EQ(p.config.entries[47].code, 0x73);
  EXPECT_EQ(p.config.entries[47].modifier, 0x02);
  EXPECT_TRUE(p.console.err.empty());
}

TEST(ParseCommandLineTest, StopsAtFortyEightEntries) {
  std::vector<std::string> arguments;
  for (int i = 0; i < 50; ++i) {
    arguments.push_back(std::to_string(i + 1));
    arguments.push_back("s");
  }
  arguments.push_back("30");
  arguments.push_back("bd");  // beyond the table: ignored, d included
  const Parsed p = Parse(arguments);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.config.entryCount, 48);
  EXPECT_EQ(p.config.entries[47].code, 48);
  EXPECT_EQ(p.config.entries[8].code, 9);  // the preset 255 is gone
  // A value pair counts only while the index is below 48. Behind a full table 30 b is not read, so
  // a bounce time has to come before that point.
  EXPECT_EQ(p.config.bounceMs, 0);
  EXPECT_FALSE(p.config.debug);
  EXPECT_TRUE(p.console.err.empty());
}

// Index 47 / 2 = 23 is the highest bit the table can reach, well below the sign bit of the 32-bit
// mask.
TEST(ParseCommandLineTest, RepeatOnLastContactSetsBit23) {
  std::vector<std::string> arguments;
  for (int i = 0; i < 48; ++i) {
    arguments.push_back("1");
    arguments.push_back(i == 47 ? "r" : "n");
  }
  const Parsed p = Parse(arguments);
  EXPECT_EQ(p.config.repeatMask, 1 << 23);
}

// The parser applies no key-code range: whatever fits in 32 signed bits is stored as it is,
// including 300, which is wider than a byte. 0x1A stops at the x and reads as 0.
TEST(ParseCommandLineTest, NegativeAndLargeCodesAreKept) {
  const Parsed p = Parse({"-1", "n", "0x1A", "n", "300", "n"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.config.entries[0].code, -1);
  EXPECT_EQ(p.config.entries[1].code, 0);
  EXPECT_EQ(p.config.entries[2].code, 300);
}

TEST(PrintHelpTest, HelpGoesToStandardOutputAndNamesWhatMatters) {
  CapturingConsole console;
  PrintHelp(console);
  EXPECT_TRUE(console.err.empty());
  for (const char* part :
       {"usage: morvane [--keyboard WORD]... [--] CODE FLAGS [CODE FLAGS]...\n", "morvane --keys",
        "--keyboard WORD signals only the keyboards", "morvane keyboards lists them", "  N b ", "  N x ", "  N t, N T ",
        "  c s a g ", "  C S A G ", "  r R ", "  d D ", "Examples:\n", "morvane-sim --show"}) {
    EXPECT_NE(console.out.find(part), std::string::npos) << part;
  }
}

// Every example of the help parses, to the entries its words promise.
// Both forms of the help: as typed on Linux, or in PowerShell and cmd on
// Windows, where it points to README.txt.
TEST(PrintHelpTest, WindowsFormPointsToTheReadme) {
  CapturingConsole onLinux;
  PrintHelp(onLinux);
  CapturingConsole windows;
  PrintHelp(windows, true);
  EXPECT_NE(onLinux.out.find("More in man morvane."), std::string::npos);
  EXPECT_EQ(windows.out.find("man morvane"), std::string::npos);
  EXPECT_NE(windows.out.find("More in README.txt, beside morvane.exe."), std::string::npos);
  EXPECT_NE(windows.out.find("\n  .\\morvane.exe a s 0 n\n      Shift+A on contact 0"), std::string::npos);
  EXPECT_EQ(windows.out.find("  morvane a"), std::string::npos);
  // Windows has no --keyboard; otherwise the same text up to the examples.
  EXPECT_EQ(windows.out.find("--keyboard"), std::string::npos);
  std::string linuxText = onLinux.out.substr(0, onLinux.out.find("Examples"));
  linuxText.replace(linuxText.find("[--keyboard WORD]... "), 21, "");
  const size_t option = linuxText.find("--keyboard WORD signals");
  linuxText.erase(option, linuxText.find("\n\n", option) + 2 - option);
  EXPECT_EQ(windows.out.substr(0, windows.out.find("Examples")), linuxText);
}

void ExpectHelpExamplesParse(bool forWindows) {
  SCOPED_TRACE(forWindows ? "Windows" : "Linux");
  CapturingConsole console;
  PrintHelp(console, forWindows);
  std::istringstream lines(console.out);
  std::string line;
  int examples = 0;
  while (std::getline(lines, line)) {
    // As typed on Linux, or in PowerShell and cmd on Windows.
    if (line.rfind("  morvane ", 0) != 0 && line.rfind("  .\\morvane.exe ", 0) != 0) continue;
    // The command ends at the first run of two blanks after it.
    const std::string command = line.substr(2, line.find("  ", 2) - 2);
    std::istringstream words(command);
    std::vector<std::string> arguments;
    std::string word;
    words >> word;  // morvane
    while (words >> word) arguments.push_back(word);
    const Parsed p = Parse(arguments);
    EXPECT_TRUE(p.ok) << command << ": " << p.console.err;
    EXPECT_GE(p.config.entryCount, 2) << command;
    ++examples;
  }
  EXPECT_EQ(examples, 3);
}

TEST(PrintHelpTest, ExamplesParse) {
  for (const bool forWindows : {false, true}) {
    ExpectHelpExamplesParse(forWindows);
  }
}

// The message with its "Usage:" line is the first item and ten lines follow. Unlike the help, all
// of it goes to standard error.
TEST(PrintUsageTest, WritesMessageAndElevenItemsToStandardError) {
  CapturingConsole console;
  PrintUsage("illegal key code 1", console);
  EXPECT_EQ(console.err, kUsageText);
  EXPECT_TRUE(console.out.empty());
}

// The reverse of reading modifier letters. Letters come out from bit 0 up, so 0x11 is bit 0 and
// bit 4, "cC". Bits above 7 have no letter: 0x1A1 prints the same as 0xA1, and 0x100 prints
// nothing.
TEST(ModifierLettersTest, LettersInBitOrder) {
  const struct {
    int32_t modifier;
    const char* letters;
  } cases[] = {
      {0x00, ""},    {0x02, "s"},        {0x11, "cC"},   {0x22, "sS"},
      {0xA1, "cSG"}, {0xFF, "csagCSAG"}, {0x1A1, "cSG"}, {0x100, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ModifierLetters(c.modifier), c.letters) << "modifier " << c.modifier;
}

// check is a word of its own, in any case, and only first; the command that
// checks a programmed device comes back as a shell takes it.
TEST(CheckCommandTest, CheckIsTheFirstWordAndItsCommandIsTypedBack) {
  EXPECT_TRUE(IsCheckCommand({"check"}));
  EXPECT_TRUE(IsCheckCommand({"Check", "a", "n"}));
  EXPECT_FALSE(IsCheckCommand({"a", "check"}));
  EXPECT_FALSE(IsCheckCommand({"--", "check"}));
  EXPECT_FALSE(IsCheckCommand({}));
  EXPECT_EQ(CheckCommandFor({}, {"a", "s", "0", "n"}), "morvane check a s 0 n");
  EXPECT_EQ(CheckCommandFor({"QEMU USB", "by-id"}, {"4", "s c", "0", "it's"}),
            "morvane --keyboard 'QEMU USB' --keyboard by-id check 4 's c' 0 'it'\\''s'");
  EXPECT_EQ(CheckCommandFor({}, {"", "*"}), "morvane check '' '*'");
}

}  // namespace
}  // namespace morvane
