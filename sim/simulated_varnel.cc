/*
 * Answers the library's calls from a SimulatedDeviceSet held by reference and logs each call with
 * its result. Lookups go through Find, and a missing device gives -1. AccessEEPROM leaves the work
 * to Access, which applies the faults and changes the memory, and then records the outcome, failed
 * or not. Because the set is shared, a test can change faults between two calls.
 */
#include "sim/simulated_varnel.h"

#include <string>

namespace morvane {
namespace {

std::string Result(int result) { return " -> " + std::to_string(result); }

}  // namespace

SimulatedVarnel::SimulatedVarnel(SimulatedDeviceSet& devices, CallLog& log) : set_(devices), log_(log) {
  set_.libraryAlive = true;
  log_.Add("CVarnel");
}

SimulatedVarnel::~SimulatedVarnel() {
  set_.libraryAlive = false;
  log_.Add("~CVarnel");
}

// Null for an index outside the set. The pointer is good only until the devices vector changes
// size.
SimulatedDevice* SimulatedVarnel::Find(int n) {
  if (n < 0 || static_cast<size_t>(n) >= set_.devices.size()) return nullptr;
  return &set_.devices[static_cast<size_t>(n)];
}

int SimulatedVarnel::OpenHalvorn() {
  // The override changes only this count: with one device and an override of 5, index 1 still
  // fails in Find.
  const int count = set_.countOverride.value_or(static_cast<int>(set_.devices.size()));
  log_.Add("OpenHalvorn" + Result(count));
  return count;
}

int SimulatedVarnel::GetUSBType(int n) {
  const SimulatedDevice* device = Find(n);
  const int result = device != nullptr ? device->usbType : -1;
  log_.Add("GetUSBType " + std::to_string(n) + Result(result));
  return result;
}

int SimulatedVarnel::GetVersion(int n) {
  const SimulatedDevice* device = Find(n);
  const int result = device != nullptr ? device->version : -1;
  log_.Add("GetVersion " + std::to_string(n) + Result(result));
  return result;
}

int SimulatedVarnel::ResetDevice(int n) {
  const int result = Find(n) != nullptr ? 0 : -1;
  log_.Add("ResetDevice " + std::to_string(n) + Result(result));
  return result;
}

int SimulatedVarnel::SetLED(int n, LED_IDs led, int value) {
  const int result = Find(n) != nullptr ? 0 : -1;
  log_.Add("SetLED " + std::to_string(n) + " " + std::to_string(static_cast<int>(led)) + " " + std::to_string(value) +
           Result(result));
  return result;
}

int SimulatedVarnel::AccessEEPROM(int n, int address, int value) {
  const int result = Access(n, address, value);
  set_.accesses.push_back({n, address, value, result});
  log_.Add("AccessEEPROM " + std::to_string(n) + " " + std::to_string(address) + " " + std::to_string(value) +
           Result(result));
  return result;
}

int SimulatedVarnel::Access(int n, int address, int value) {
  SimulatedDevice* device = Find(n);
  if (device == nullptr) return -1;
  const bool inRange = address >= 0 && address < kSimulatedMemorySize;
  // -1 marks a read, so a write can't pass it as a value.
  if (value == -1) {
    if (!inRange || set_.failAllReads || set_.failingReads.contains(address)) return -1;
    return device->memory[static_cast<size_t>(address)];
  }
  if (!inRange) return -1;
  // Counted before the faults are looked up, so a failed write uses up an attempt too. The count
  // is per address, across all devices.
  const int attempt = ++set_.writeAttempts[address];
  const auto once = set_.failingWriteAttempts.find(address);
  const bool failsOnce = once != set_.failingWriteAttempts.end() && once->second.contains(attempt);
  if (set_.failAllWrites || set_.failingWrites.contains(address) || failsOnce) return -1;
  device->memory[static_cast<size_t>(address)] = value & 0xFF;
  return 0;
}

}  // namespace morvane
