#include "app/led_preview.h"

#include <optional>

#include "app/pair_text.h"
#include "app/typing_slips.h"
#include "base/console.h"
#include "base/echoed_text.h"
#include "base/hid_keys.h"
#include "base/modifier_letters.h"
#include "base/string_format.h"
#include "ledlink/led_encoder.h"
#include "ledlink/led_message.h"

namespace morvane {
namespace {

// A key report in words: "left Shift+a", "right Alt alone", "nothing".
std::string ReportText(const KeyEntry& entry) {
  const int32_t code = Low8(entry.code);
  std::string text = ModifierNames(entry.modifier);
  if (code == 0) return text.empty() ? "nothing" : text + " alone";
  if (!text.empty()) text += '+';
  return text + HidUsageName(code);
}

// "u, p and e"
std::string ListOfLetters(const std::string& letters) {
  std::string text;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) text += i + 1 == letters.size() ? " and " : ", ";
    text += letters[i];
  }
  return text;
}

// The letters once each, in the order first met.
std::string Distinct(const std::string& letters) {
  std::string once;
  for (const char c : letters) {
    if (once.find(c) == std::string::npos) once += c;
  }
  return once;
}

// A number read from the front of a longer argument: what was ignored.
void NumberDifference(const std::string& text, const PairReading& pair, size_t cutAt, std::vector<std::string>& lines) {
  if (pair.numberLength >= text.size()) return;
  lines.push_back(Format("%s is read as %d: %s after the digits is ignored (numbers are whole and decimal)",
                         Echoed(text, cutAt).c_str(), pair.value,
                         Echoed(text.substr(pair.numberLength), cutAt).c_str()));
}

void FlagDifferences(const std::vector<std::string>& arguments, const CommandLineReading& reading, size_t index,
                     size_t cutAt, std::vector<std::string>& lines) {
  const PairReading& pair = reading.pairs[index];
  if (!pair.hasFlags) return;
  const std::string& number = arguments[pair.argument];
  const std::string& flags = arguments[pair.argument + 1];
  const std::string taken = flags.substr(0, pair.flagsTaken);
  // Debug letters beside a value letter are the documented way ("20 td").
  const bool others = taken.find_first_not_of("btTxdD") != std::string::npos || pair.settings.size() > 1;
  if (!pair.settings.empty() && others) {
    // The value letter stands among other letters: which made the pair a
    // setting, and what it set.
    const PairReading::Setting& first = pair.settings.front();
    lines.push_back(Format("%s is a setting, not a key: the '%c' in %s makes it %s of %d %s",
                           Echoed(number + " " + flags, cutAt).c_str(), first.letter, Echoed(taken, cutAt).c_str(),
                           ValueLetterSetting(first.letter), first.value, SettingUnit(first.letter)));
    for (size_t i = 1; i < pair.settings.size(); ++i) {
      const PairReading::Setting& more = pair.settings[i];
      if (more.entry < 0) continue;
      lines.push_back(Format("the second '%c' in %s takes the pair before, %s, as %s of %d %s too", more.letter,
                             Echoed(taken, cutAt).c_str(),
                             Echoed(PairTextOfEntry(arguments, reading, index, more.entry), cutAt).c_str(),
                             ValueLetterSetting(more.letter), more.value, SettingUnit(more.letter)));
    }
  } else if (pair.settings.empty() && !pair.idle.empty()) {
    const std::string idle = Distinct(pair.idle);
    const bool isNumber = ReadNumber(flags).has_value();
    lines.push_back(Format("in %s, the flags of %s, %s mean%s nothing%s", Echoed(flags, cutAt).c_str(),
                           Echoed(number, cutAt).c_str(), ListOfLetters(idle).c_str(), idle.size() == 1 ? "s" : "",
                           isNumber ? " (the argument after a code is always its flags)" : ""));
  }
  if (pair.flagsTaken > 0 && pair.flagsTaken < flags.size()) {
    const auto end = static_cast<unsigned char>(flags[pair.flagsTaken]);
    const char* what = end == ' ' ? "a blank" : end < 0x20 || end == 0x7F ? "a control character" : "a non-ASCII byte";
    lines.push_back(Format("the flags %s of %s end at %s: %s is ignored", Echoed(flags, cutAt).c_str(),
                           Echoed(number, cutAt).c_str(), what, Echoed(flags.substr(pair.flagsTaken), cutAt).c_str()));
  }
}

// A modifier or code of the entry that goes out as its low byte only.
void EntryDifferences(const KeyConfig& config, int entry, std::vector<std::string>& lines) {
  const KeyEntry& value = config.entries[static_cast<size_t>(entry)];
  const struct {
    bool code;
    int32_t given;
  } fields[] = {{false, value.modifier}, {true, value.code}};
  for (const auto& field : fields) {
    const int32_t sent = Low8(field.given);
    if (sent == field.given) continue;
    std::string name;
    if (field.code) {
      name = sent == 0 ? "no key" : HidUsageName(sent);
    } else {
      name = ModifierLetters(sent);
      if (name.empty()) name = "none";
    }
    const std::string hex = Format("0x%02x", static_cast<unsigned>(sent));
    lines.push_back(Format("entry %d %s (contact %d %s) is given as %d and sent as %s%s: the device holds one byte",
                           entry, field.code ? "code" : "modifier", entry / 2, entry % 2 == 0 ? "press" : "release",
                           field.given, hex.c_str(), name == hex ? "" : (" (" + name + ")").c_str()));
  }
}

}  // namespace

std::string DescribeLedDelivery(const KeyConfig& config) {
  std::string text = "the key device will get, through the keyboard lights:\n";
  const int contacts = (config.entryCount + 1) / 2;
  for (int contact = 0; contact < contacts; ++contact) {
    const auto first = static_cast<size_t>(contact) * 2;
    const KeyEntry& press = config.entries[first];
    const KeyEntry& release = config.entries[first + 1];
    const bool repeats = ((config.repeatMask >> contact) & 1) != 0;
    text += Format("  contact %d: press %s, release %s%s\n", contact, ReportText(press).c_str(),
                   ReportText(release).c_str(), repeats ? "; repeats while closed" : "");
  }
  text += Format("  bounce time %d ms%s; step time %d ms\n", BounceByteOf(config.bounceMs),
                 config.bounceMs > 0 ? "" : " (none given)", config.ledStepMs > 0 ? config.ledStepMs : 0);
  return text;
}

std::vector<std::string> LedValueDifferences(const KeyConfig& config) {
  std::vector<std::string> lines;
  const LedMessage message = BuildLedMessage(config);
  if (config.bounceMs > 0 && message.bytes[1] != config.bounceMs) {
    lines.push_back(Format("bounce time is given as %d ms and sent as %d ms: the device holds one byte",
                           config.bounceMs, message.bytes[1]));
  }
  for (int entry = 0; entry < config.entryCount; ++entry) EntryDifferences(config, entry, lines);
  if (config.stackClearSet) {
    lines.push_back(Format("the stack-clear time (%d s) is not sent on the keyboard-LED road", config.stackClearSec));
  }
  if (config.ledStepMs < kFastestCarriedStepMs) {
    lines.push_back(
        Format("a step time of %d ms is faster than keyboards can be relied on to show the lights "
               "(%d ms or more): the device may miss steps",
               config.ledStepMs, kFastestCarriedStepMs));
  }
  const uint64_t signalMs = SignalDurationMs(message.length, config.ledStepMs);
  if (signalMs > kLongSignalMs) {
    lines.push_back(Format("a step time of %d ms makes the signal last about %llu s, more than ten minutes",
                           config.ledStepMs, static_cast<unsigned long long>((signalMs + 999) / 1000)));
  }
  return lines;
}

std::vector<std::string> LedDifferences(const std::vector<std::string>& arguments, const CommandLineReading& reading,
                                        const KeyConfig& config, size_t cutAt) {
  std::vector<std::string> lines;
  bool bounceGiven = false;
  for (size_t index = 0; index < reading.pairs.size(); ++index) {
    const PairReading& pair = reading.pairs[index];
    NumberDifference(arguments[pair.argument], pair, cutAt, lines);
    FlagDifferences(arguments, reading, index, cutAt, lines);
    for (const PairReading::Setting& setting : pair.settings) bounceGiven = bounceGiven || setting.letter == 'b';
  }
  std::vector<std::string> slips = TypingSlips(arguments, reading, config, cutAt);
  lines.insert(lines.end(), slips.begin(), slips.end());
  if (reading.firstUnread < arguments.size()) {
    const size_t unread = arguments.size() - reading.firstUnread;
    lines.push_back(Format("%d entries (contacts 0 to %d) fill the table: the %zu argument%s from %s on %s not read",
                           kMaxEntries, kMaxEntries / 2 - 1, unread, unread == 1 ? "" : "s",
                           Echoed(arguments[reading.firstUnread], cutAt).c_str(), unread == 1 ? "is" : "are"));
  }
  if (bounceGiven && config.bounceMs <= 0) {
    lines.push_back(Format("a bounce time of %d ms counts as none given: the device gets %d ms", config.bounceMs,
                           BounceByteOf(config.bounceMs)));
  }
  std::vector<std::string> values = LedValueDifferences(config);
  lines.insert(lines.end(), values.begin(), values.end());
  return lines;
}

}  // namespace morvane
