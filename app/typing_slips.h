// The lines on the slips a person most often makes on the command line, read
// back from what the parser recorded: the contact written first ("0 a 1 b":
// code 0 with the flag a, then a bounce time of 1 ms), a code that is no key
// ("1 n": HID's error roll-over, not the digit 1), and a setting given twice.
#ifndef MORVANE_APP_TYPING_SLIPS_H_
#define MORVANE_APP_TYPING_SLIPS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/echoed_text.h"
#include "base/key_config.h"

namespace morvane {

// The highest code that HID reserves for a keyboard's errors: 1 to 3 are no
// key.
inline constexpr int32_t kLastErrorUsage = 3;

// REQUIRES: reading and config as ParseCommandLine left them after a
// successful parse of arguments.
// One line (no indent, no line end) per slip, in the order of the command
// line:
//   "'0 a' is code 0 with the flag a (left Alt): to send the key a on a
//    contact, write 'a n'" (the number 0 with one modifier or repeat letter
//    as flags, which also names a key; a value pair of one letter right
//    after such a pair: "'1 b' is a bounce time of 1 ms: ...");
//   "code 1 is no key; the digit key 1 is KEY_1" (codes 1 to 3);
//   "the step time 10 is replaced by 20" (a bounce, step or stack-clear
//    time given again).
// An argument repeated is shown as base/echoed_text.h's Echoed does, cut
// after cutAt characters.
std::vector<std::string> TypingSlips(const std::vector<std::string>& arguments, const CommandLineReading& reading,
                                     const KeyConfig& config, size_t cutAt = kEchoedCharacters);

}  // namespace morvane

#endif  // MORVANE_APP_TYPING_SLIPS_H_
