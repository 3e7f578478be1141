// Outside input (arguments, words, file names) as a message repeats it:
// nothing a person typed or pasted may reach the terminal as a control
// sequence, and no argument may fill the screen.
#ifndef MORVANE_BASE_ECHOED_TEXT_H_
#define MORVANE_BASE_ECHOED_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// How many characters of an argument a message shows before it cuts it.
inline constexpr size_t kEchoedCharacters = 60;

// No cut: for a text that must be repeated whole.
inline constexpr size_t kEchoWhole = static_cast<size_t>(-1);

// text in single quotes, every byte outside 0x20 to 0x7E written as \x and
// two lowercase hexadecimal digits (ESC is \x1b, the two bytes of an e with
// an accent \xc3\xa9). A text whose printable form is longer than cutAt
// characters is cut after the last whole byte that fits and said with its
// length: 'aaaa...' (100000 bytes). A text of printable bytes alone comes
// back as typed, in quotes.
std::string Echoed(std::string_view text, size_t cutAt = kEchoedCharacters);

// Each of words as Echoed shows it, separated by commas: 'usb', 'at'.
std::string EchoedWords(const std::vector<std::string>& words);

// The printable form of Echoed, without the quotes and without a cut.
std::string PrintableBytes(std::string_view text);

// text as PrintableBytes makes it, except that the whole UTF-8 sequences of
// visible characters past ASCII (é, ß, ё) stay as they are: for names a
// person reads in their own script. C1 controls (U+0080 to U+009F), broken,
// overlong or cut sequences and surrogates are escaped byte by byte.
std::string PrintableText(std::string_view text);

// A name a device gives of itself (the kernel passes on any bytes of it) as
// the person sees it: without the attribute file's line end, at most
// maxBytes of it, printable as PrintableText makes it.
std::string ShownDeviceName(std::string_view name, size_t maxBytes = 128);

}  // namespace morvane

#endif  // MORVANE_BASE_ECHOED_TEXT_H_
