#include "fuzz/fuzz_case.h"

#include <cstdio>

namespace morvane {
namespace {

// Reads the header bytes one by one; past the end of the header every byte
// reads as 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The position stops at size_, so pos() never exceeds the input's length however many reads
  // follow.
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  size_t pos() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The byte as a two's complement number, -128 to 127.
int Signed(uint8_t byte) { return byte < 0x80 ? byte : byte - 0x100; }

int FamilyOf(uint8_t byte) {
  switch (byte & 3) {
    case 0:
      return 0x41;
    case 1:
      return 0x42;
    case 2:
      return byte >> 2;  // 0 to 63: never a supported family
    default:
      // The extra 1 keeps the result negative when the upper six bits are zero: byte 3 gives -1,
      // byte 7 gives -2 and byte 0xFF gives -64.
      return -(byte >> 2) - 1;
  }
}

constexpr int kInterruptStatuses[3] = {130, 143, 129};

int LittleEndian(ByteReader& reader) {
  // The low byte is read in a statement of its own because the operands of | have no fixed order
  // of evaluation. Bytes 0x3c 0x01 give 60 + 256 = 316.
  const int low = reader.Next();
  return low | reader.Next() << 8;
}

void ReadStaging(ByteReader& reader, SimulatedHostState& host) {
  host.interruptAtCall = LittleEndian(reader);
  host.interruptStatus = kInterruptStatuses[reader.Next() % 3];
  host.ignoreFromCall = LittleEndian(reader);
  const int strays = reader.Next() & 7;
  for (int i = 0; i < strays; ++i) {
    StrayChange stray;
    stray.afterCall = LittleEndian(reader);
    stray.lock = static_cast<Lock>(reader.Next() % 3);
    host.strays.push_back(stray);
  }
}

std::vector<std::string> SplitArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  // Without this return, no bytes at all would give one empty argument instead of an empty vector.
  if (size == 0) return arguments;
  arguments.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      // Each zero byte opens a new argument even when nothing follows it, so n zero bytes give n +
      // 1 arguments and a trailing one leaves an empty string at the end.
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  return arguments;
}

}  // namespace

FuzzCase DecodeFuzzCase(const uint8_t* data, size_t size) {
  FuzzCase fuzzCase;
  ByteReader reader(data, size);
  const uint8_t run = reader.Next();
  const int countOverride = Signed(reader.Next());
  const uint8_t locks = reader.Next();
  const uint8_t refuseLow = reader.Next();
  const uint8_t refuseHigh = reader.Next();
  const uint8_t lists = reader.Next();

  SimulatedDeviceSet& devices = fuzzCase.devices;
  const int deviceCount = run & 7;
  if ((run & 0x08) != 0) devices.countOverride = countOverride;
  devices.failAllReads = (run & 0x10) != 0;
  devices.failAllWrites = (run & 0x20) != 0;
  const bool fastestStep = (run & 0x40) != 0;
  fuzzCase.noKeyboardHost = (run & 0x80) != 0;

  for (int i = 0; i < 3; ++i) fuzzCase.host.locks[i] = (locks >> i & 1) != 0;
  fuzzCase.host.refuseFromCall = refuseLow | refuseHigh << 8;

  for (int d = 0; d < deviceCount; ++d) {
    SimulatedDevice device;
    device.usbType = FamilyOf(reader.Next());
    device.version = Signed(reader.Next());
    const uint8_t flags = reader.Next();
    const uint8_t fill = reader.Next();
    for (int a = 0; a < kSimulatedMemorySize; ++a) device.memory[static_cast<size_t>(a)] = fill * (a + 1) & 0xFF;
    device.memory[3] = flags;
    devices.devices.push_back(device);
  }
  for (int i = 0; i < (lists & 7); ++i) devices.failingReads.insert(reader.Next());
  for (int i = 0; i < (lists >> 3 & 7); ++i) devices.failingWrites.insert(reader.Next());
  for (int i = 0; i < (lists >> 6 & 3); ++i) {
    const uint8_t address = reader.Next();
    devices.failingWriteAttempts[address].insert((reader.Next() & 3) + 1);
  }
  if ((locks & 0x08) != 0) ReadStaging(reader, fuzzCase.host);

  const size_t header = reader.pos();
  fuzzCase.arguments = SplitArguments(data + header, size - header);
  if (fastestStep && fuzzCase.arguments.size() > 1) {
    fuzzCase.arguments.insert(fuzzCase.arguments.begin() + 1, {"1", "t"});
  }
  return fuzzCase;
}

std::string DescribeFuzzCase(const FuzzCase& fuzzCase) {
  std::string text = "arguments:";
  for (const std::string& argument : fuzzCase.arguments) {
    text += " \"";
    for (const char c : argument) {
      // A plain char from 0x80 up may be negative; as unsigned it passes the 0x7F test below and
      // prints as exactly two hex digits.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        text += escaped;
      } else {
        text += c;
      }
    }
    text += '"';
  }
  text += "\n";
  const SimulatedDeviceSet& devices = fuzzCase.devices;
  for (size_t d = 0; d < devices.devices.size(); ++d) {
    const SimulatedDevice& device = devices.devices[d];
    text += "device " + std::to_string(d) + ": family " + std::to_string(device.usbType) + " version " +
            std::to_string(device.version) + " contact flags " + std::to_string(device.memory[3]) + " byte 5 " +
            std::to_string(device.memory[5]) + "\n";
  }
  // Tested for presence, not for value, so a reported count of 0 is printed too.
  if (devices.countOverride) text += "OpenHalvorn reports " + std::to_string(*devices.countOverride) + "\n";
  if (devices.failAllReads) text += "every read fails\n";
  if (devices.failAllWrites) text += "every write fails\n";
  for (const int address : devices.failingReads) text += "reads of " + std::to_string(address) + " fail\n";
  for (const int address : devices.failingWrites) text += "writes to " + std::to_string(address) + " fail\n";
  for (const auto& [address, attempts] : devices.failingWriteAttempts) {
    for (const int attempt : attempts) {
      text += "write attempt " + std::to_string(attempt) + " to " + std::to_string(address) + " fails\n";
    }
  }
  const SimulatedHostState& host = fuzzCase.host;
  text += std::string("locks: caps ") + (host.locks[0] ? "on" : "off") + " num " + (host.locks[1] ? "on" : "off") +
          " scroll " + (host.locks[2] ? "on" : "off") + "\n";
  if (fuzzCase.noKeyboardHost) text += "no keyboard host\n";
  if (host.refuseFromCall != 0)
    text += "input refused from SendInput call " + std::to_string(host.refuseFromCall) + "\n";
  if (host.interruptAtCall != 0) {
    text += "interrupt " + std::to_string(host.interruptStatus) + " during host call " +
            std::to_string(host.interruptAtCall) + "\n";
  }
  if (host.ignoreFromCall != 0)
    text += "batches not applied from SendInput call " + std::to_string(host.ignoreFromCall) + "\n";
  for (const StrayChange& stray : host.strays) {
    text += std::string(LockName(stray.lock)) + " flips after host call " + std::to_string(stray.afterCall) + "\n";
  }
  return text;
}

}  // namespace morvane
