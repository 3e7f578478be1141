// The pairs of a command line as the person typed them, for the lines that
// read back what the parser made of them.
#ifndef MORVANE_APP_PAIR_TEXT_H_
#define MORVANE_APP_PAIR_TEXT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace morvane {

// The pair at reading.pairs[index] as typed: "4 n", or "4" without flags.
std::string PairText(const std::vector<std::string>& arguments, const CommandLineReading& reading, size_t index);

// The pair read last into entry at or before reading.pairs[index], as
// typed; "?" when none was.
std::string PairTextOfEntry(const std::vector<std::string>& arguments, const CommandLineReading& reading, size_t index,
                            int entry);

// The unit of what a value letter sets: "s" for x, else "ms".
const char* SettingUnit(char letter);

// "a step time of 10 ms", "a bounce time of 30 ms".
std::string SettingText(const PairReading::Setting& setting);

}  // namespace morvane

#endif  // MORVANE_APP_PAIR_TEXT_H_
