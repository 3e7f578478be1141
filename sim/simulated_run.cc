#include "sim/simulated_run.h"

#include <memory>

namespace morvane {

DriverOutcome RunSimulated(const std::vector<std::string>& arguments, SimulatedDeviceSet& devices,
                           SimulatedHostState& host, CallLog& log, Console& console, const KeyboardLayout& layout) {
  DriverEnvironment environment;
  environment.makeLibrary = [&devices, &log]() -> std::unique_ptr<CVarnel> {
    return std::make_unique<SimulatedVarnel>(devices, log);
  };
  environment.openKeyboardHost = [&host, &log](const KeyboardHostRequest& request,
                                               std::string& /*whyNot*/) -> std::unique_ptr<KeyboardHost> {
    // The simulated host plays the part of the user who presses Ctrl+C, so
    // it raises the run's stop request itself.
    return std::make_unique<SimulatedHost>(host, log, request.stop);
  };
  environment.readKeyboardLayout = [layout] { return layout; };
  environment.console = &console;
  return RunMorvaneGuarded(arguments, environment);
}

DriverOutcome RunSimulatedCheck(const std::vector<std::string>& arguments, SimulatedKeySourceState& keys,
                                Console& console) {
  DriverEnvironment environment;
  environment.makeLibrary = [] { return std::unique_ptr<CVarnel>(); };
  environment.openKeySource = [&keys](const KeyboardHostRequest& request,
                                      std::string& /*whyNot*/) -> std::unique_ptr<KeySource> {
    return std::make_unique<SimulatedKeySource>(keys, request.stop);
  };
  environment.console = &console;
  return RunMorvaneGuarded(arguments, environment);
}

}  // namespace morvane
