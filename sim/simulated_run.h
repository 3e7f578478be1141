// Runs the tool's own driver against the simulated library and host.
#ifndef MORVANE_SIM_SIMULATED_RUN_H_
#define MORVANE_SIM_SIMULATED_RUN_H_

#include <string>
#include <vector>

#include "app/driver.h"
#include "base/console.h"
#include "sim/call_log.h"
#include "sim/simulated_host.h"
#include "sim/simulated_key_source.h"
#include "sim/simulated_varnel.h"

namespace morvane {

// arguments[0] is the program name. The library object is made from devices,
// the keyboard host (always available) from host; both log to log. On an
// early end the outcome still holds the undestroyed library object. Like the
// tool's own entry point, an exception that leaves a road ends the run with
// status 1 and a message. layout: the keyboard layout the run takes as the
// computer's (none known by default).
DriverOutcome RunSimulated(const std::vector<std::string>& arguments, SimulatedDeviceSet& devices,
                           SimulatedHostState& host, CallLog& log, Console& console, const KeyboardLayout& layout = {});

// Runs the tool's driver for morvane check with the simulated key source
// on keys (its stop request raised as keys stages it).
DriverOutcome RunSimulatedCheck(const std::vector<std::string>& arguments, SimulatedKeySourceState& keys,
                                Console& console);

}  // namespace morvane

#endif  // MORVANE_SIM_SIMULATED_RUN_H_
