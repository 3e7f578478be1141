#include "app/nothing_to_send.h"

#include <optional>

#include "app/pair_text.h"
#include "base/echoed_text.h"
#include "base/hid_keys.h"
#include "base/modifier_letters.h"

namespace morvane {
namespace {

// "step-time": the setting as one word before "setting".
std::string SettingWord(char letter) {
  switch (letter) {
    case 'b':
      return "bounce-time";
    case 'x':
      return "stack-clear-time";
    default:
      return "step-time";
  }
}

// The modifier letters among the flags read before the value letter.
std::string ModifierLettersBefore(const std::string& flags, char valueLetter) {
  std::string letters;
  for (const char letter : flags.substr(0, flags.find(valueLetter))) {
    if (ModifierNameOfLetter(letter) != nullptr && letters.find(letter) == std::string::npos) letters += letter;
  }
  return letters;
}

// "the Shift key", "the right Alt key", "left Ctrl+left Shift".
std::string ModifiersInWords(const std::string& letters) {
  if (letters.size() > 1) {
    std::string names;
    for (const char letter : letters) names += std::string(names.empty() ? "" : "+") + ModifierNameOfLetter(letter);
    return names;
  }
  std::string name = ModifierNameOfLetter(letters[0]);
  if (name.starts_with("left ")) name.erase(0, 5);
  return "the " + name + " key";
}

// The key the flags name as a person would write them ("shift", "ctrl+c",
// "enter"): the flags themselves, the part before a '+', with "left" in
// front when that is how the name goes.
std::optional<std::string> KeyNamedBy(const std::string& flags) {
  const std::string front = flags.substr(0, flags.find('+'));
  for (const std::string& candidate : {flags, "left" + flags, front, "left" + front}) {
    if (candidate.empty()) continue;
    if (const std::optional<int32_t> code = KeyCodeOfName(candidate)) return KeyNameOfCode(*code);
  }
  return std::nullopt;
}

std::string OnePairMessage(const std::string& number, const std::string& flags, const PairReading::Setting& setting) {
  const std::string pair = number + " " + flags;
  if (flags.size() == 1) {
    const std::string message = "nothing to send: " + Echoed(pair) + " is a " + SettingWord(setting.letter);
    if (const std::optional<std::string> key = KeyNamedBy(flags)) {
      return message + " setting; to send the key " + *key + " on a contact, write '" + *key + " n'";
    }
    return message + " setting";
  }
  std::string message = "nothing to send: the '" + std::string(1, setting.letter) + "' in " + Echoed(flags) + " made " +
                        Echoed(pair) + " a " + SettingWord(setting.letter) + " setting";
  std::string advice;
  const std::string modifiers = ModifierLettersBefore(flags, setting.letter);
  if (!modifiers.empty()) advice += "for " + ModifiersInWords(modifiers) + " alone write '0 " + modifiers + "'";
  if (const std::optional<std::string> key = KeyNamedBy(flags)) {
    advice += (advice.empty() ? "" : ", ") + std::string("for the key name use '") + *key + " n'";
  }
  if (!advice.empty()) message += "; " + advice;
  return message;
}

}  // namespace

std::string NothingToSendMessage(const std::vector<std::string>& arguments, const CommandLineReading& reading) {
  if (reading.pairs.size() == 1 && reading.pairs[0].hasFlags && !reading.pairs[0].settings.empty()) {
    const PairReading& pair = reading.pairs[0];
    return OnePairMessage(arguments[pair.argument], arguments[pair.argument + 1], pair.settings.front());
  }
  std::string settings;
  for (size_t index = 0; index < reading.pairs.size(); ++index) {
    for (const PairReading::Setting& setting : reading.pairs[index].settings) {
      if (!settings.empty()) settings += ", ";
      settings += Echoed(PairTextOfEntry(arguments, reading, index, setting.entry)) + " " + SettingText(setting);
    }
  }
  return "nothing to send: every pair became a setting (" + settings + ")";
}

}  // namespace morvane
