// The letters that name the HID modifier bits on the command line, shared by
// the parser and every report that prints a modifier set.
#ifndef MORVANE_BASE_MODIFIER_LETTERS_H_
#define MORVANE_BASE_MODIFIER_LETTERS_H_

#include <cstdint>
#include <string>

namespace morvane {

// c s a g C S A G: left Ctrl, Shift, Alt, GUI, then the right ones, in the
// bit order of a keyboard report's modifier byte.
inline constexpr char kModifierLetters[] = "csagCSAG";

// The letters of the low eight bits of modifier, in bit order from 0x01 up
// (c s a g C S A G), without separator; "" when none is set.
std::string ModifierLetters(int32_t modifier);

// The modifier of one letter of kModifierLetters in words ("left Alt");
// null for any other letter.
const char* ModifierNameOfLetter(char letter);

// The low eight bits of modifier in words, joined by '+' in bit order:
// "left Ctrl+right Alt"; "" when none is set.
std::string ModifierNames(int32_t modifier);

}  // namespace morvane

#endif  // MORVANE_BASE_MODIFIER_LETTERS_H_
