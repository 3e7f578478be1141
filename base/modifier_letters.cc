#include "base/modifier_letters.h"

namespace morvane {
namespace {

constexpr const char* kModifierNames[] = {"left Ctrl",  "left Shift",  "left Alt",  "left GUI",
                                          "right Ctrl", "right Shift", "right Alt", "right GUI"};

}  // namespace

std::string ModifierLetters(int32_t modifier) {
  std::string letters;
  for (int bit = 0; bit < 8; ++bit) {
    if ((modifier & (1 << bit)) != 0) letters += kModifierLetters[bit];
  }
  return letters;
}

const char* ModifierNameOfLetter(char letter) {
  for (int bit = 0; bit < 8; ++bit) {
    if (kModifierLetters[bit] == letter) return kModifierNames[bit];
  }
  return nullptr;
}

std::string ModifierNames(int32_t modifier) {
  std::string names;
  for (int bit = 0; bit < 8; ++bit) {
    if ((modifier & (1 << bit)) == 0) continue;
    if (!names.empty()) names += '+';
    names += kModifierNames[bit];
  }
  return names;
}

}  // namespace morvane
