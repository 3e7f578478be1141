#include "base/modifier_letters.h"

namespace morvane {
namespace {

constexpr const char* kModifierNames[] = {"left Ctrl",  "left Shift",  "left Alt",  "left GUI",
                                          "right Ctrl", "right Shift", "right Alt", "right GUI"};

}  // namespace

const char* ModifierName(int bit) { return bit >= 0 && bit < 8 ? kModifierNames[bit] : "?"; }

std::string ModifierLetters(int32_t modifier) {
  std::string letters;
  for (int bit = 0; bit < 8; ++bit) {
    if ((modifier & (1 << bit)) != 0) letters += kModifierLetters[bit];
  }
  return letters;
}

}  // namespace morvane
