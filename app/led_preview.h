// What a person at a terminal reads before the first light changes: what
// the key device will get through the keyboard lights, contact by contact
// and in words, and one line for every value that it will get otherwise
// than typed, or not at all. morvane-sim --show prints the same lines as its
// notes, so that a dry run shows them too.
#ifndef MORVANE_APP_LED_PREVIEW_H_
#define MORVANE_APP_LED_PREVIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/echoed_text.h"
#include "base/key_config.h"

namespace morvane {

// The step time below which the preview warns that the device may miss
// steps. Faster ones, down to kSmallestLedStepMs (ledlink/led_message.h),
// reached the emulated USB keyboard of the floor's measurement whole; that
// shows one keyboard path, not every keyboard's.
inline constexpr int32_t kFastestCarriedStepMs = 5;

// A signal longer than this is worth a word before it starts.
inline constexpr uint64_t kLongSignalMs = uint64_t{10} * 60 * 1000;

// How long the pause before a signal lasts when a line says that the device
// gets something other than typed: time to read it and press Ctrl+C.
inline constexpr uint32_t kDifferencePauseMs = 5000;

// The configuration as the device receives it on the keyboard-LED road: a
// heading, one line per contact given (the press and release keys with
// their modifiers, repeat), then the bounce and step times. Lines end with
// a line end.
std::string DescribeLedDelivery(const KeyConfig& config);

// REQUIRES: reading and config as ParseCommandLine left them after a
// successful parse of arguments.
// One line (no indent, no line end) for each value that the device gets
// otherwise than typed on the keyboard-LED road, or not at all: in the
// order of the command line what the parser read otherwise than it looks
// (a number read from the front of an argument, a value letter among other
// letters, letters without a meaning, flags cut at a blank, arguments past
// a full table), then the values of LedValueDifferences. Each argument
// repeated is shown printable and, longer than cutAt characters, cut
// (Echoed in base/echoed_text.h).
std::vector<std::string> LedDifferences(const std::vector<std::string>& arguments, const CommandLineReading& reading,
                                        const KeyConfig& config, size_t cutAt = kEchoedCharacters);

// The lines of LedDifferences that follow from the configuration alone: a
// bounce time or key code cut to one byte, the stack-clear time that the
// lights do not carry, a step time faster than keyboards carry or one that
// makes the signal longer than ten minutes.
std::vector<std::string> LedValueDifferences(const KeyConfig& config);

}  // namespace morvane

#endif  // MORVANE_APP_LED_PREVIEW_H_
