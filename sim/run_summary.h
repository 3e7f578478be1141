// The summary morvane-sim --show prints after the tool's own output: what
// reached the simulated device, in words a user would rather read than a
// trace.
//
// On the direct road: every configuration address the tool wrote, with the
// value it holds after the run and what it means for that device's family,
// firmware version and contact count. On the keyboard-LED road: the message
// bytes as the device decodes them from the indicators, with their meanings,
// how long the signal took in virtual time, and last whether the key device
// holds a complete message by its own count of Scroll Lock changes.
#ifndef MORVANE_SIM_RUN_SUMMARY_H_
#define MORVANE_SIM_RUN_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/key_config.h"
#include "base/keyboard_layout.h"
#include "sim/simulated_host.h"
#include "sim/simulated_varnel.h"

namespace morvane {

// REQUIRES: devices and host as a run left them.
// With given, the configuration as the command line gave it, the summary
// adds a note line for each value that does not reach the device as given:
// a bounce time, key code or modifier cut to what the device holds (a bounce
// of 300 ms sent as 44, a code of -1 as 0xff), a stack-clear time that the
// keyboard-LED road does not send.
// On the keyboard-LED road the notes are ledNotes when given, else those that
// follow from given alone (LedValueDifferences in app/led_preview.h).
std::string FormatRunSummary(const SimulatedDeviceSet& devices, const SimulatedHostState& host,
                             const KeyConfig* given = nullptr, const std::vector<std::string>* ledNotes = nullptr);

// What morvane-sim --show prints after a run of the tool with toolArguments
// (without its program name): FormatRunSummary with the configuration as
// the command line gave it and, on the keyboard-LED road, a note for every
// line that morvane shows on a terminal on what the device gets otherwise
// than typed. With a known layout the LED road's notes also say what the
// keys type on it (app/layout_notes.h), after a note that names it.
std::string FormatShowSummary(const std::vector<std::string>& toolArguments, const SimulatedDeviceSet& devices,
                              const SimulatedHostState& host, const KeyboardLayout& layout = {});

// What byte `offset` of a message of messageLength bytes (19, 35 or 101)
// means, with the byte's value explained, e.g. "entry 0 code (contact 0
// press): a". The offsets mean the same in all three forms: the longer forms
// only add bytes. The length matters to byte 18 alone, whose repeat bits
// cover contacts 0 to 7 while the 19-byte form carries entries for contacts
// 0 to 3.
std::string DescribeLedByte(int offset, uint8_t value, int messageLength);

}  // namespace morvane

#endif  // MORVANE_SIM_RUN_SUMMARY_H_
