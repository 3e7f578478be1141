// A simulated device-access library: devices with a 256-byte configuration
// memory, read and write faults on chosen addresses, and a log of every call.
//
// The devices and the faults live in a SimulatedDeviceSet that outlives the
// library object, so tests can look at the memory after the run.
#ifndef MORVANE_SIM_SIMULATED_VARNEL_H_
#define MORVANE_SIM_SIMULATED_VARNEL_H_

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "device/varnel.h"
#include "sim/call_log.h"

namespace morvane {

inline constexpr int kSimulatedMemorySize = 256;

struct SimulatedDevice {
  int usbType = 0;
  int version = 0;
  std::array<int, kSimulatedMemorySize> memory{};  // each 0 to 255
};

// One AccessEEPROM call as the library saw it.
struct EepromAccess {
  int device = 0;
  int address = 0;
  int value = 0;  // -1 for a read
  int result = 0;
};

struct SimulatedDeviceSet {
  std::vector<SimulatedDevice> devices;
  // When set, OpenHalvorn returns this instead of the number of devices.
  std::optional<int> countOverride;

  // Faults. Reads of these addresses fail.
  std::set<int> failingReads;
  bool failAllReads = false;
  // Every write to these addresses fails.
  std::set<int> failingWrites;
  bool failAllWrites = false;
  // Only the K-th write attempt (from 1, over the whole run) to an address
  // fails: address -> set of K.
  std::map<int, std::set<int>> failingWriteAttempts;

  // What happened.
  std::map<int, int> writeAttempts;  // address -> attempts so far
  std::vector<EepromAccess> accesses;
  bool libraryAlive = false;
};

class SimulatedVarnel : public CVarnel {
 public:
  SimulatedVarnel(SimulatedDeviceSet& devices, CallLog& log);
  ~SimulatedVarnel() override;
  SimulatedVarnel(const SimulatedVarnel&) = delete;
  SimulatedVarnel& operator=(const SimulatedVarnel&) = delete;

  int OpenHalvorn() override;
  int GetUSBType(int n) override;
  int GetVersion(int n) override;
  int ResetDevice(int n) override;
  int SetLED(int n, LED_IDs led, int value) override;
  int AccessEEPROM(int n, int address, int value) override;

 private:
  SimulatedDevice* Find(int n);
  int Access(int n, int address, int value);

  SimulatedDeviceSet& set_;
  CallLog& log_;
};

}  // namespace morvane

#endif  // MORVANE_SIM_SIMULATED_VARNEL_H_
