#include "app/pair_text.h"

namespace morvane {

std::string PairText(const std::vector<std::string>& arguments, const CommandLineReading& reading, size_t index) {
  const PairReading& pair = reading.pairs[index];
  std::string text = arguments[pair.argument];
  if (pair.hasFlags) text += " " + arguments[pair.argument + 1];
  return text;
}

std::string PairTextOfEntry(const std::vector<std::string>& arguments, const CommandLineReading& reading, size_t index,
                            int entry) {
  for (size_t i = index + 1; i-- > 0;) {
    if (reading.pairs[i].entry == entry) return PairText(arguments, reading, i);
  }
  return "?";
}

const char* SettingUnit(char letter) { return letter == 'x' ? "s" : "ms"; }

std::string SettingText(const PairReading::Setting& setting) {
  return std::string(ValueLetterSetting(setting.letter)) + " of " + std::to_string(setting.value) + " " +
         SettingUnit(setting.letter);
}

}  // namespace morvane
