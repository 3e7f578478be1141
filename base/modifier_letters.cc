/*
 * Walks the low eight bits upward, so 0x12 yields "sC" and 0x100 nothing.
 */
#include "base/modifier_letters.h"

namespace morvane {

std::string ModifierLetters(int32_t modifier) {
  std::string letters;
  for (int bit = 0; bit < 8; ++bit) {
    if ((modifier & (1 << bit)) != 0) letters += kModifierLetters[bit];
  }
  return letters;
}

}  // namespace morvane
