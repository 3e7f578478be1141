#include "sim/simulated_run.h"

#include <memory>

namespace morvane {

DriverOutcome RunSimulated(const std::vector<std::string>& arguments, SimulatedDeviceSet& devices,
                           SimulatedHostState& host, CallLog& log, Console& console) {
  DriverEnvironment environment;
  environment.makeLibrary = [&devices, &log]() -> std::unique_ptr<CVarnel> {
    return std::make_unique<SimulatedVarnel>(devices, log);
  };
  environment.openKeyboardHost = [&host, &log](std::string& /*whyNot*/) -> std::unique_ptr<KeyboardHost> {
    return std::make_unique<SimulatedHost>(host, log);
  };
  environment.console = &console;
  return RunMorvaneGuarded(arguments, environment);
}

}  // namespace morvane
