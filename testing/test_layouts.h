// Keyboard layouts for tests that must not depend on the machine's: a few
// keys of the French AZERTY and German layouts, as libxkbcommon and the X
// server report them, and the US layout the key names follow.
#ifndef MORVANE_TESTING_TEST_LAYOUTS_H_
#define MORVANE_TESTING_TEST_LAYOUTS_H_

#include "base/keyboard_layout.h"

namespace morvane {

// a and q, z and w trade places, m types ',', the key right of l types m,
// the digit keys type &, é, ... and the digits with Shift.
inline KeyboardLayout FrenchTestLayout() {
  KeyboardLayout layout;
  layout.name = "fr";
  layout.source = "the test";
  layout.typed = {{0x04, "q"}, {0x14, "a"}, {0x1A, "z"}, {0x1D, "w"}, {0x10, ","}, {0x33, "m"},
                  {0x05, "b"}, {0x11, "n"}, {0x1E, "&"}, {0x1F, "é"}, {0x36, ";"}};
  layout.shifted = {{0x04, "Q"}, {0x14, "A"}, {0x1E, "1"}, {0x1F, "2"}, {0x36, "."}};
  return layout;
}

// y and z trade places.
inline KeyboardLayout GermanTestLayout() {
  KeyboardLayout layout;
  layout.name = "de";
  layout.source = "the test";
  layout.typed = {{0x1C, "z"}, {0x1D, "y"}, {0x04, "a"}, {0x11, "n"}, {0x1E, "1"}, {0x2D, "ß"}};
  return layout;
}

// What the US layout types on the same keys: no key types otherwise.
inline KeyboardLayout UsTestLayout() {
  KeyboardLayout layout;
  layout.name = "us";
  for (const int32_t usage : TypingUsages()) {
    if (!UsTyped(usage).empty()) layout.typed[usage] = UsTyped(usage);
  }
  return layout;
}

}  // namespace morvane

#endif  // MORVANE_TESTING_TEST_LAYOUTS_H_
