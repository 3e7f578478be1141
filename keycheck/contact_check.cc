#include "keycheck/contact_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/hid_keys.h"
#include "base/modifier_letters.h"

namespace morvane {
namespace {

int32_t Low8(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFu); }

// A report's keys as the device holds them: each value cut to its byte.
std::vector<int32_t> KeysOfEntry(const KeyEntry& entry) { return KeysOfReport(Low8(entry.modifier), Low8(entry.code)); }

std::string UsageName(int32_t usage) {
  if (const std::optional<std::string> name = KeyNameOfCode(usage)) return *name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(usage));
  return text;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += " and ";
    text += words[i];
  }
  return text;
}

// The same keys, in any order; from a terminal a right modifier counts as
// the left one.
std::vector<int32_t> Normalized(std::vector<int32_t> keys, bool foldSides) {
  if (foldSides) {
    for (int32_t& key : keys) {
      if (key >= kFirstModifierUsage + 4 && key <= kLastModifierUsage) key -= 4;
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

bool SameKeys(const std::vector<int32_t>& a, const std::vector<int32_t>& b, bool foldSides) {
  return Normalized(a, foldSides) == Normalized(b, foldSides);
}

std::string SentInWords(const std::vector<int32_t>& keys, const std::string& unnamed) {
  if (unnamed.empty()) return KeysInWords(keys);
  std::string text = "bytes";
  for (const char c : unnamed) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    text += hex;
  }
  return text;
}

// The closing keys, with what a terminal read for them where the layout
// types them otherwise than their names say: "a, typed q here".
std::string ClosingInWords(const ContactReading& reading) {
  std::string text = SentInWords(reading.closing, reading.unnamed);
  if (!reading.typed.empty()) text += ", typed " + reading.typed + " here";
  return text;
}

std::string HeldText(uint64_t heldMs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(heldMs) / 1000.0);
  return text;
}

}  // namespace

int ContactsOfPairs(const KeyConfig& config) { return (std::clamp(config.entryCount, 0, kMaxEntries) + 1) / 2; }

ContactAsked AskedOfContact(const KeyConfig& config, int contact) {
  ContactAsked asked;
  const size_t press = 2 * static_cast<size_t>(contact);
  asked.closing = KeysOfEntry(config.entries[press]);
  asked.opening = KeysOfEntry(config.entries[press + 1]);
  asked.repeats = ((static_cast<uint32_t>(config.repeatMask) >> contact) & 1u) != 0;
  return asked;
}

std::string KeysInWords(const std::vector<int32_t>& keys) {
  std::vector<std::string> names;
  std::vector<std::string> modifiers;
  for (const int32_t key : keys) {
    if (IsModifierUsage(key)) {
      modifiers.emplace_back(ModifierNameOfLetter(kModifierLetters[key - kFirstModifierUsage]));
    } else {
      names.push_back(UsageName(key));
    }
  }
  if (names.empty()) return modifiers.empty() ? "nothing" : Joined(modifiers) + " alone";
  if (modifiers.empty()) return Joined(names);
  return Joined(names) + " with " + Joined(modifiers);
}

bool TerminalShows(const std::vector<int32_t>& keys) {
  // Letters to slash but the non-US hash, F1 to F12, Insert to Up.
  return std::ranges::any_of(keys, [](int32_t key) {
    return (key >= 0x04 && key <= 0x38 && key != 0x32) || (key >= 0x3a && key <= 0x45) || (key >= 0x49 && key <= 0x52);
  });
}

ContactVerdict CheckContact(int contact, const ContactAsked& asked, const ContactReading& reading) {
  ContactVerdict verdict;
  const bool terminal = !reading.releaseSeen;
  bool differs = false;
  char head[32];
  std::snprintf(head, sizeof head, "contact %d closes: ", contact);
  std::string line = head + ClosingInWords(reading);
  if (!reading.unnamed.empty() || !SameKeys(reading.closing, asked.closing, terminal)) {
    line += ", asked " + KeysInWords(asked.closing);
    differs = true;
  }
  line += "; opens: ";
  if (terminal && reading.opening.empty() && (asked.opening.empty() || !TerminalShows(asked.opening))) {
    line += "not seen here";
    verdict.partlySeen = true;
  } else {
    line += KeysInWords(reading.opening);
    if (!SameKeys(reading.opening, asked.opening, terminal)) {
      line += ", asked " + KeysInWords(asked.opening);
      differs = true;
    }
  }
  line += "; ";
  if (reading.repeated) {
    line += "repeats";
    if (!asked.repeats) {
      line += ", asked no repeat";
      differs = true;
    }
  } else if (!asked.repeats) {
    line += "no repeat";
  } else if (!terminal && reading.heldMs >= kRepeatShownMs) {
    line += "no repeat, asked repeat";
    differs = true;
  } else {
    line += "no repeat seen, asked repeat: hold the contact " + HeldText(kRepeatShownMs) + " to tell";
    if (!terminal) line += " (held " + HeldText(reading.heldMs) + ")";
    verdict.partlySeen = true;
  }
  verdict.matched = !differs;
  if (differs) verdict.partlySeen = false;
  if (verdict.matched) line += verdict.partlySeen ? "; as asked, as far as seen here" : "; as asked";
  verdict.line = line;
  return verdict;
}

std::string DescribeContact(const ContactReading& reading) {
  std::string line = "closes: " + ClosingInWords(reading) + "; opens: ";
  line += !reading.releaseSeen && reading.opening.empty() ? "not seen here" : KeysInWords(reading.opening);
  line += reading.repeated ? "; repeats" : "; no repeat";
  return line;
}

}  // namespace morvane
