// What a terminal in raw mode sends for a key: a character (a letter, a
// digit, a control character for Ctrl with a letter, Esc before it for
// Alt), or an escape sequence for the keys without one (arrows, F1 to F12,
// Home, Insert, ...), with xterm's and the Linux console's forms and
// their modifier parameter. Characters are read as the computer's layout
// types them when it is known, else as a US layout does.
#ifndef MORVANE_KEYCHECK_TERMINAL_KEYS_H_
#define MORVANE_KEYCHECK_TERMINAL_KEYS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/keyboard_layout.h"

namespace morvane {

struct TypedKey {
  int32_t usage = 0;      // HID usage; 0: bytes names no key
  int32_t modifiers = 0;  // the left modifiers' bits it came with
  std::string bytes;      // what arrived, when it names no key
  // The character that arrived, when the layout read it as another key than
  // a US layout would: "q" for the key a on a French layout.
  std::string typed;
};

// Takes every whole key from the front of pending and leaves there the
// start of a sequence that more bytes may complete. With whole (nothing
// more came for a while), takes everything: a lone Esc is the Esc key, a
// sequence cut short its bytes. Nothing that arrived is dropped: bytes that
// name no key come back as a TypedKey with usage 0. With a known layout a
// visible character is the key that types it there (with Shift when only
// Shift's level does), and one that no key types names no key: the US
// layout's key would be a guess.
std::vector<TypedKey> DecodeTerminalBytes(std::string& pending, bool whole, const KeyboardLayout* layout = nullptr);

// How long a terminal source waits after an Esc for the rest of its
// sequence before it takes it alone.
inline constexpr uint32_t kEscapeWaitMs = 50;

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_TERMINAL_KEYS_H_
