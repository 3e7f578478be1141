#include "app/typing_slips.h"

#include <map>
#include <optional>
#include <utility>

#include "app/pair_text.h"
#include "base/echoed_text.h"
#include "base/hid_keys.h"
#include "base/modifier_letters.h"

namespace morvane {
namespace {

// The key a one-letter text names, by its name ("a" for "A").
std::optional<std::string> KeyOfLetter(char letter) {
  const std::optional<int32_t> code = KeyCodeOfName(std::string(1, letter));
  return code ? KeyNameOfCode(*code) : std::nullopt;
}

// The one flag letter of pair, or 0 when its flags are not one letter.
char OneLetterFlags(const std::vector<std::string>& arguments, const PairReading& pair) {
  if (!pair.hasFlags || pair.keyName) return 0;
  const std::string& flags = arguments[pair.argument + 1];
  return flags.size() == 1 && pair.flagsTaken == 1 ? flags[0] : '\0';
}

// "(left Alt)", "(repeat)"; null for a letter that is neither.
const char* FlagWords(char letter) {
  if (letter == 'r' || letter == 'R') return "repeat";
  return ModifierNameOfLetter(letter);
}

// "'0 a' is code 0 with the flag a (left Alt): ..." for a number of a
// contact with one modifier or repeat letter.
std::optional<std::string> ContactFirstLine(const std::vector<std::string>& arguments, const PairReading& pair,
                                            size_t cutAt) {
  const char letter = OneLetterFlags(arguments, pair);
  const char* words = letter != 0 ? FlagWords(letter) : nullptr;
  const std::optional<std::string> key = letter != 0 ? KeyOfLetter(letter) : std::nullopt;
  // Any other number is a key with a modifier as well ("4 s", Shift+a).
  if (words == nullptr || !key || pair.value != 0) return std::nullopt;
  return Echoed(arguments[pair.argument] + " " + letter, cutAt) + " is code 0 with the flag " + letter + " (" + words +
         "): to send the key " + *key + " on a contact, write '" + *key + " n'";
}

// "'1 b' is a bounce time of 1 ms: ..." for a one-letter value pair.
std::optional<std::string> ValueAfterContactFirstLine(const std::vector<std::string>& arguments,
                                                      const PairReading& pair, size_t cutAt) {
  const char letter = OneLetterFlags(arguments, pair);
  const std::optional<std::string> key = letter != 0 ? KeyOfLetter(letter) : std::nullopt;
  if (!key || pair.settings.size() != 1) return std::nullopt;
  return Echoed(arguments[pair.argument] + " " + letter, cutAt) + " is " + SettingText(pair.settings.front()) +
         ": to send the key " + *key + " on a contact, write '" + *key + " n'";
}

// Whether the pair at index is the last read into its entry and kept it as
// a key (no value letter took it).
bool KeepsItsEntry(const CommandLineReading& reading, size_t index, const KeyConfig& config) {
  const PairReading& pair = reading.pairs[index];
  if (pair.entry >= config.entryCount) return false;
  for (size_t later = index + 1; later < reading.pairs.size(); ++later) {
    if (reading.pairs[later].entry == pair.entry) return false;
  }
  for (size_t at = index; at < reading.pairs.size(); ++at) {
    for (const PairReading::Setting& setting : reading.pairs[at].settings) {
      if (setting.entry == pair.entry) return false;
    }
  }
  return true;
}

// What a value letter sets, for the override line: "step time".
std::string SettingName(char letter) {
  const std::string words = ValueLetterSetting(letter);  // "a step time"
  return words.substr(words.find(' ') + 1);
}

}  // namespace

std::vector<std::string> TypingSlips(const std::vector<std::string>& arguments, const CommandLineReading& reading,
                                     const KeyConfig& config, size_t cutAt) {
  std::vector<std::string> lines;
  // Each setting's value so far and the pair that gave it, by its name.
  std::map<std::string, std::pair<int32_t, size_t>> given;
  bool contactFirstBefore = false;
  for (size_t index = 0; index < reading.pairs.size(); ++index) {
    const PairReading& pair = reading.pairs[index];
    std::optional<std::string> contactFirst = ContactFirstLine(arguments, pair, cutAt);
    if (!contactFirst && contactFirstBefore) contactFirst = ValueAfterContactFirstLine(arguments, pair, cutAt);
    if (contactFirst) lines.push_back(*contactFirst);
    contactFirstBefore = contactFirst.has_value();
    if (!pair.keyName && pair.value >= 1 && pair.value <= kLastErrorUsage && KeepsItsEntry(reading, index, config)) {
      const std::string digit = std::to_string(pair.value);
      std::string line = "code " + digit;
      line.append(" is no key; the digit key ").append(digit).append(" is KEY_").append(digit);
      lines.push_back(line);
    }
    for (const PairReading::Setting& setting : pair.settings) {
      const std::string name = SettingName(setting.letter);
      // Within one pair ("30 bb") the line on its second letter says it.
      const auto before = given.find(name);
      if (before != given.end() && before->second.second != index) {
        lines.push_back("the " + name + " " + std::to_string(before->second.first) + " is replaced by " +
                        std::to_string(setting.value));
      }
      given[name] = {setting.value, index};
    }
  }
  return lines;
}

}  // namespace morvane
