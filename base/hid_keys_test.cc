#include "base/hid_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_layouts.h"

namespace morvane {
namespace {

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Uppered(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A decimal or 0x-prefixed hexadecimal number that is the whole text; -1
// for anything else.
int32_t CodeOfText(const std::string& text) {
  const bool hex = text.rfind("0x", 0) == 0;
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 4) return -1;
  int32_t value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return -1;
    value = value * (hex ? 16 : 10) + digit;
  }
  return value;
}

TEST(HidKeysTest, NamesAndAliasesResolveInAnyCase) {
  const struct {
    const char* text;
    int32_t code;
  } cases[] = {
      {"a", 0x04},
      {"A", 0x04},
      {"z", 0x1d},
      {"KEY_A", 0x04},
      {"key_a", 0x04},
      {"digit1", 0x1e},
      {"Digit1", 0x1e},
      {"digit9", 0x26},
      {"digit0", 0x27},
      {"KEY_1", 0x1e},
      {"KEY_0", 0x27},
      {"enter", 0x28},
      {"ENTER", 0x28},
      {"Enter", 0x28},
      {"KEY_ENTER", 0x28},
      {"return", 0x28},
      {"esc", 0x29},
      {"escape", 0x29},
      {"KEY_ESC", 0x29},
      {"backspace", 0x2a},
      {"tab", 0x2b},
      {"space", 0x2c},
      {"minus", 0x2d},
      {"leftbracket", 0x2f},
      {"KEY_LEFTBRACE", 0x2f},
      {"nonushash", 0x32},
      {"dot", 0x37},
      {"capslock", 0x39},
      {"f1", 0x3a},
      {"F12", 0x45},
      {"f13", 0x68},
      {"F14", 0x69},
      {"f15", 0x6a},
      {"f16", 0x6b},
      {"f17", 0x6c},
      {"f18", 0x6d},
      {"f19", 0x6e},
      {"f20", 0x6f},
      {"f21", 0x70},
      {"f22", 0x71},
      {"f23", 0x72},
      {"f24", 0x73},
      {"KEY_F13", 0x68},
      {"key_f24", 0x73},
      {"printscreen", 0x46},
      {"KEY_SYSRQ", 0x46},
      {"pageup", 0x4b},
      {"pgup", 0x4b},
      {"PageDown", 0x4e},
      {"pgdn", 0x4e},
      {"delete", 0x4c},
      {"right", 0x4f},
      {"left", 0x50},
      {"down", 0x51},
      {"up", 0x52},
      {"numlock", 0x53},
      {"kpslash", 0x54},
      {"kpasterisk", 0x55},
      {"kpminus", 0x56},
      {"kpplus", 0x57},
      {"kpenter", 0x58},
      {"KEY_KPENTER", 0x58},
      {"kp1", 0x59},
      {"KP9", 0x61},
      {"kp0", 0x62},
      {"KEY_KP0", 0x62},
      {"kpdot", 0x63},
      {"nonusbackslash", 0x64},
      {"KEY_102ND", 0x64},
      {"application", 0x65},
      {"KEY_COMPOSE", 0x65},
      {"kpequal", 0x67},
      {"mute", 0x7f},
      {"volumeup", 0x80},
      {"kpcomma", 0x85},
      {"international1", 0x87},
      {"lang1", 0x90},
      {"exsel", 0xa4},
      {"kp00", 0xb0},
      {"kphexadecimal", 0xdd},
      {"leftctrl", 0xe0},
      {"leftgui", 0xe3},
      {"KEY_LEFTMETA", 0xe3},
      {"rightgui", 0xe7},
      {"KEY_RIGHTMETA", 0xe7},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyCodeOfName(c.text), c.code) << c.text;
}

TEST(HidKeysTest, TextsThatNameNoKey) {
  for (const char* text : {"", "1", "40", "0x28", "entr", "enter ", " enter", "KEY_", "key", "f25", "f0", "kp", "digit",
                           "digit10", "KEY_ENTERX", "KEY_DELETE2", "reserved", "\xC3\xA9"}) {
    EXPECT_EQ(KeyCodeOfName(text), std::nullopt) << "'" << text << "'";
  }
}

// Every name, Linux name and alias, in both cases, stands for its key, and
// every code with a name gives that name back.
TEST(HidKeysTest, EveryNameRoundTrips) {
  for (const HidKey& key : HidKeys()) {
    for (const std::string& text : {std::string(key.name), Uppered(key.name)}) {
      EXPECT_EQ(KeyCodeOfName(text), key.code) << text;
    }
    if (key.linuxName != nullptr) {
      EXPECT_EQ(KeyCodeOfName(key.linuxName), key.code) << key.linuxName;
      EXPECT_EQ(KeyCodeOfName(Lowered(key.linuxName)), key.code) << key.linuxName;
    }
    EXPECT_EQ(KeyNameOfCode(key.code), key.name) << key.code;
  }
  for (const KeyAlias& alias : KeyAliases()) {
    EXPECT_EQ(KeyCodeOfName(alias.alias), alias.code) << alias.alias;
    EXPECT_EQ(KeyCodeOfName(Uppered(alias.alias)), alias.code) << alias.alias;
    EXPECT_TRUE(KeyNameOfCode(alias.code).has_value()) << alias.alias;
  }
}

// The whole page from 0x04 to 0xE7 but its reserved usages is named, in code
// order; nothing else is.
TEST(HidKeysTest, TableCoversTheKeyboardPage) {
  std::set<int32_t> named;
  int32_t previous = 0;
  for (const HidKey& key : HidKeys()) {
    EXPECT_GT(key.code, previous) << key.name;
    previous = key.code;
    named.insert(key.code);
  }
  for (int32_t code = -1; code <= 0x100; ++code) {
    const bool reserved = (code >= 0xa5 && code <= 0xaf) || (code >= 0xde && code <= 0xdf);
    const bool expected = code >= 0x04 && code <= 0xe7 && !reserved;
    EXPECT_EQ(named.count(code) == 1, expected) << "code " << code;
    EXPECT_EQ(KeyNameOfCode(code).has_value(), expected) << "code " << code;
  }
}

// A name must never be read as a number, be lowercase, and name one key
// only, whatever the case it is typed in.
TEST(HidKeysTest, NamesAreLetterFirstLowercaseAndUnique) {
  std::set<std::string> seen;
  auto check = [&seen](const std::string& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) << text;
    for (const char c : text) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      EXPECT_TRUE(allowed) << text;
    }
    EXPECT_TRUE(seen.insert(Lowered(text)).second) << "named twice: " << text;
  };
  for (const HidKey& key : HidKeys()) {
    check(key.name);
    EXPECT_EQ(Lowered(key.name), key.name);
    if (key.linuxName != nullptr) {
      check(key.linuxName);
      EXPECT_EQ(std::string(key.linuxName).rfind("KEY_", 0), 0U) << key.linuxName;
    }
  }
  for (const KeyAlias& alias : KeyAliases()) check(alias.alias);
}

TEST(HidKeysTest, ClosestNameForTypingSlips) {
  const struct {
    const char* text = nullptr;
    std::optional<std::string> closest;
  } cases[] = {
      {"entr", "enter"},           // one letter missing
      {"ENTR", "enter"},           // any case
      {"etner", "enter"},          // two neighbours swapped
      {"backspcae", "backspace"},  // swapped in a long name
      {"bakspac", "backspace"},    // two edits in a long name
      {"escp", "esc"},             // one extra letter
      {"KEY_ENTR", "KEY_ENTER"},   // a Linux name as the table spells it
      {"pageupp", "pageup"},       // one extra letter
      {"f1x", "f1"},               // the first of equally close names
      {"xyzzy", std::nullopt},     // nothing close
      {"abc", std::nullopt},       // two edits are too many for a short name
      {"pagedwn", "pagedown"},     // one letter missing
      {"volumeupanddown", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ClosestKeyName(c.text), c.closest) << c.text;
}

// --keys WORD: the lines of the keys one of whose names holds the word, in
// any case, each under its group's heading, in the order of the whole list.
TEST(HidKeysTest, KeyListOfAWordHasTheKeysWhoseNamesHoldIt) {
  const std::string all = FormatKeyList();
  const struct {
    const char* word;
    std::vector<std::string> names;
  } cases[] = {
      {"pageup", {"pageup"}},
      {"PAGE", {"pageup", "pagedown"}},
      {"escape", {"esc"}},       // an alias
      {"KEY_ENTER", {"enter"}},  // a Linux name
      {"f2", {"f2", "f20", "f21", "f22", "f23", "f24"}},
      {"zzz", {}},
      {"24", {"f24"}},      // a name holds it: not code 24 (u)
      {"40", {"enter"}},    // no name holds it: a code
      {"0x28", {"enter"}},  // in hexadecimal
      {"0X2c", {"space"}},
      {"300", {}},  // no key has that code
      {"0x", {}},
  };
  for (const auto& c : cases) {
    const std::string list = FormatKeyList(c.word);
    std::istringstream lines(list);
    std::string line;
    std::vector<std::string> names;
    std::string heading;
    while (std::getline(lines, line)) {
      if (line.rfind("  ", 0) != 0) {
        if (!line.empty()) heading = line;
        continue;
      }
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
      // The same line under the same heading as in the whole list: the
      // last heading before it there is this one.
      const size_t at = all.find(line + "\n");
      ASSERT_NE(at, std::string::npos) << line;
      const size_t headingEnd = all.rfind(":\n", at);
      ASSERT_NE(headingEnd, std::string::npos) << line;
      const size_t headingStart = all.rfind('\n', headingEnd - 1);
      EXPECT_EQ(all.substr(headingStart == std::string::npos ? 0 : headingStart + 1,
                           headingEnd + 1 - (headingStart == std::string::npos ? 0 : headingStart + 1)),
                heading)
          << line;
    }
    EXPECT_EQ(names, c.names) << c.word;
    EXPECT_EQ(list.empty(), c.names.empty()) << c.word;
  }
}

// With a layout: a first line names it, each line ends with what its key
// types there, and a word also finds the keys that type it.
TEST(HidKeysTest, KeyListOnALayoutSaysWhatEachKeyTypes) {
  const KeyboardLayout french = FrenchTestLayout();
  const std::string all = FormatKeyList({}, &french);
  EXPECT_EQ(all.rfind(LayoutLine(french) + "\n\nLetters:\n", 0), 0u) << all;
  EXPECT_NE(all.find("  a                     4  0x04  KEY_A  types q\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  c                     6  0x06  KEY_C\n"), std::string::npos) << all;  // not known
  const struct {
    const char* word;
    std::string list;
  } cases[] = {
      {"é", LayoutLine(french) +
                "\n\nDigits (the row above the letters):\n  digit2               31  0x1f  KEY_2  types é\n"},
      {"digit2", LayoutLine(french) +
                     "\n\nDigits (the row above the letters):\n  digit2               31  0x1f  KEY_2  types é\n"},
      {",", LayoutLine(french) + "\n\nLetters:\n  m                    16  0x10  KEY_M  types ,\n"},
      {"ë", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatKeyList(c.word, &french), c.list) << c.word;
  // A layout not known changes nothing.
  const KeyboardLayout unknown;
  EXPECT_EQ(FormatKeyList("a", &unknown), FormatKeyList("a"));
  EXPECT_EQ(FormatKeyList("é", &unknown), "");
}

TEST(HidKeysTest, KeyListHasEveryKeyOnceUnderItsGroup) {
  const std::string list = FormatKeyList();
  std::istringstream lines(list);
  std::string line;
  std::vector<std::string> keyLines;
  std::vector<std::string> headings;
  while (std::getline(lines, line)) {
    if (line.rfind("  ", 0) == 0) {
      keyLines.push_back(line);
    } else if (!line.empty()) {
      headings.push_back(line);
    }
  }
  ASSERT_EQ(keyLines.size(), HidKeys().size());
  ASSERT_EQ(headings.size(), KeyGroups().size());
  for (size_t i = 0; i < headings.size(); ++i) {
    EXPECT_EQ(headings[i], std::string(KeyGroupTitle(KeyGroups()[i])) + ":");
  }
  // Each line: name, code in decimal and in hexadecimal, the other names;
  // the code read back from the line is the key's.
  for (const std::string& keyLine : keyLines) {
    std::istringstream words(keyLine);
    std::string name;
    std::string decimal;
    std::string hex;
    words >> name >> decimal >> hex;
    const int32_t code = CodeOfText(decimal);
    EXPECT_EQ(KeyCodeOfName(name), code) << keyLine;
    EXPECT_EQ(CodeOfText(hex), code) << keyLine;
  }
  for (const char* expected :
       {"Letters:\n  a                     4  0x04  KEY_A\n", "  enter                40  0x28  KEY_ENTER return\n",
        "  nonushash            50  0x32\n", "  f13                 104  0x68  KEY_F13\n",
        "  kpslash              84  0x54  KEY_KPSLASH\n"}) {
    EXPECT_NE(list.find(expected), std::string::npos) << expected;
  }
}

// The manual page and the README show the same names and codes as the
// table. They are read from the source tree, which a Windows build run under
// Wine does not reach by its Unix path: there the tests are skipped.
constexpr bool kSourceTreeReachable =
#if defined(_WIN32)
    false;
#else
    true;
#endif

std::string ReadSourceFile(const std::string& path) {
  std::ifstream file(std::string(MORVANE_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
  const size_t from = text.find(begin);
  if (from == std::string::npos) return {};
  const size_t to = text.find(end, from + begin.size());
  if (to == std::string::npos) return {};
  return text.substr(from + begin.size(), to - from - begin.size());
}

// The tables of the manual's KEY NAMES section, one per group, as the table
// gives them.
std::string ManualKeyTables() {
  std::string text;
  for (const KeyGroup group : KeyGroups()) {
    text += std::string(".SS ") + KeyGroupTitle(group) + "\n.TS\ntab(@);\nlb lb lb lb\nl r l l.\n";
    text += "name@code@hex@other names\n";
    for (const HidKey& key : HidKeys()) {
      if (key.group != group) continue;
      char row[96];
      std::string others = key.linuxName != nullptr ? key.linuxName : "";
      for (const KeyAlias& alias : KeyAliases()) {
        if (alias.code == key.code) others += (others.empty() ? "" : ", ") + std::string(alias.alias);
      }
      std::snprintf(row, sizeof row, "%s@%d@0x%02x@%s\n", key.name, static_cast<int>(key.code),
                    static_cast<unsigned>(key.code), others.c_str());
      text += row;
    }
    text += ".TE\n";
  }
  return text;
}

TEST(HidKeysDocTest, ManualTableIsTheKeyTable) {
  if (!kSourceTreeReachable) GTEST_SKIP() << "no source tree";
  const std::string page = ReadSourceFile("doc/morvane.1");
  ASSERT_FALSE(page.empty()) << "doc/morvane.1 not found";
  const std::string tables = Between(page, ".\\\" key tables begin\n", ".\\\" key tables end\n");
  EXPECT_EQ(tables, ManualKeyTables()) << "doc/morvane.1 between the key table markers must read:\n"
                                       << ManualKeyTables();
}

// | `name` | decimal | 0xhex | ..., or a range:
// | `first` ... `last` | decimal ... decimal | 0xhex ... 0xhex | ...
void CheckReadmeRow(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream row(line.substr(1));
  std::string cell;
  while (std::getline(row, cell, '|')) cells.push_back(cell);
  ASSERT_GE(cells.size(), 3U) << line;
  std::vector<std::vector<std::string>> ends(3);
  for (size_t column = 0; column < 3; ++column) {
    std::istringstream words(cells[column]);
    std::string word;
    while (words >> word) {
      if (word == "...") continue;
      if (column == 0) word = word.size() > 2 ? word.substr(1, word.size() - 2) : std::string();
      ends[column].push_back(word);
    }
  }
  ASSERT_TRUE(ends[0].size() == 1 || ends[0].size() == 2) << line;
  ASSERT_EQ(ends[1].size(), ends[0].size()) << line;
  ASSERT_EQ(ends[2].size(), ends[0].size()) << line;
  for (size_t end = 0; end < ends[0].size(); ++end) {
    EXPECT_EQ(KeyCodeOfName(ends[0][end]), CodeOfText(ends[1][end])) << line;
    EXPECT_EQ(CodeOfText(ends[2][end]), CodeOfText(ends[1][end])) << line;
    EXPECT_GT(CodeOfText(ends[1][end]), 0) << line;
  }
}

TEST(HidKeysDocTest, ReadmeKeyTableMatches) {
  if (!kSourceTreeReachable) GTEST_SKIP() << "no source tree";
  const std::string readme = ReadSourceFile("README.md");
  ASSERT_FALSE(readme.empty()) << "README.md not found";
  // The section ends at the next heading or, as the README's last, at its end.
  const std::string section = Between(readme + "\n#", "\n### Key names\n", "\n#");
  ASSERT_FALSE(section.empty()) << "README.md has no Key names section";
  std::istringstream lines(section);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("| `", 0) != 0) continue;
    CheckReadmeRow(line);
    ++rows;
  }
  EXPECT_GE(rows, 10) << "the README's key table lost its rows";
}

// --show names every key as the command line names it, and the name reads
// back as the code.
TEST(HidKeysTest, EveryNamedCodeReadsBack) {
  for (int32_t code = 0; code <= 0xff; ++code) {
    const std::string name = HidUsageName(code);
    if (name.rfind("0x", 0) == 0) {
      EXPECT_EQ(KeyCodeOfName(name), std::nullopt) << name;
    } else {
      EXPECT_EQ(KeyCodeOfName(name), code) << name;
    }
  }
}

TEST(HidKeysTest, HidUsageNames) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {0x04, "a"},
      {0x1d, "z"},
      {0x1e, "digit1"},
      {0x27, "digit0"},
      {0x28, "enter"},
      {0x29, "esc"},
      {0x2c, "space"},
      {0x2d, "minus"},
      {0x32, "nonushash"},
      {0x3a, "f1"},
      {0x45, "f12"},
      {0x54, "kpslash"},
      {0x57, "kpplus"},
      {0x58, "kpenter"},
      {0x62, "kp0"},
      {0x65, "application"},
      {0x68, "f13"},
      {0x73, "f24"},
      {0xe0, "leftctrl"},
      {0xe7, "rightgui"},
      // Outside the named range: hexadecimal.
      {0x00, "0x00"},
      {0x03, "0x03"},
      {0xa5, "0xa5"},  // reserved usages have no name
      {0xdf, "0xdf"},
      {0xe8, "0xe8"},
      {0xff, "0xff"},
      {0x100, "0x100"},
      {-1, "0xffffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(HidUsageName(c.code), c.name) << "code " << c.code;
}

}  // namespace
}  // namespace morvane
