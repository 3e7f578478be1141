// The message of a command line whose every pair became a setting, so that
// no contact is left to send ("0 shift": the t made it a step time).
#ifndef MORVANE_APP_NOTHING_TO_SEND_H_
#define MORVANE_APP_NOTHING_TO_SEND_H_

#include <string>
#include <vector>

#include "app/command_line.h"

namespace morvane {

// REQUIRES: ParseCommandLine read arguments into reading and left no entry.
// One line, without a line end, read back from what was typed: which letter
// made which pair a setting and, for a single pair, what to write for the
// modifier alone or the key its flags name ("nothing to send: the 't' in
// 'shift' made '0 shift' a step-time setting; for the Shift key alone write
// '0 s', for the key name use 'leftshift n'").
std::string NothingToSendMessage(const std::vector<std::string>& arguments, const CommandLineReading& reading);

}  // namespace morvane

#endif  // MORVANE_APP_NOTHING_TO_SEND_H_
