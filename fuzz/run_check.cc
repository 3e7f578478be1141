#include "fuzz/run_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>

#include "app/command_line.h"
#include "app/key_config.h"
#include "device/direct_configuration.h"
#include "ledlink/led_message.h"
#include "sim/led_receiver.h"

namespace morvane {
namespace {

std::string Format(const char* format, ...) MORVANE_PRINTF_FORMAT(1, 2);
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

constexpr const char* kNoHostReason = "no display to send keys to";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// One line of the call log, split into its words: the call's name, its
// arguments, "->" and its result.
struct LoggedCall {
  std::vector<std::string> words;

  const std::string& name() const { return words.at(0); }
  // The number after "->", or min() when there is none.
  int Result() const {
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == "->") return std::stoi(words[i + 1]);
    }
    return std::numeric_limits<int>::min();
  }
};

LoggedCall Split(const std::string& line) {
  LoggedCall call;
  std::istringstream words(line);
  std::string word;
  while (words >> word) call.words.push_back(word);
  if (call.words.empty()) call.words.emplace_back();
  return call;
}

// Where the key table lies, by family and firmware version.
KeyTableLayout ExpectedLayout(const DeviceProfile& profile) {
  if (profile.usbType == kFamilySixteenContacts) return {16, 48};
  if (profile.version < 3) return {6, 1};
  if (profile.version == 3) return {24, 3};
  return {24, 8};
}

bool IsHostCall(const std::string& name) { return name == "GetKeyState" || name == "SendInput" || name == "Sleep"; }

// What the command line says, read the same way the driver reads it.
struct ParsedLine {
  bool early = false;  // one of the three early ends
  KeyConfig config;
  CapturingConsole console;  // what the parser printed
  std::string programName;
};

void Parse(const std::vector<std::string>& arguments, ParsedLine& parsed) {
  parsed.programName = arguments.empty() ? std::string() : arguments[0];
  if (arguments.size() <= 1) {
    parsed.early = true;
    return;
  }
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  const bool ok = ParseCommandLine(rest, parsed.config, parsed.console);
  parsed.early = !ok || parsed.config.entryCount == 0;
}

class Checker {
 public:
  Checker(const FuzzCase& fuzzCase, const RunRecord& record)
      : fuzzCase_(fuzzCase), record_(record), lines_(record.log.lines()) {}

  std::vector<std::string> Run();

 private:
  void Fail(const std::string& what) { violations_.push_back(what); }

  void CheckEarlyEnd();
  void CheckSlotsPastEntries();
  void CheckDirectRoad(int deviceCount);
  std::optional<DeviceProfile> ExpectSearch(int deviceCount);
  // False when the road ends here.
  bool ExpectProbe(DeviceProfile& profile);
  bool ExpectReportReads();
  void ExpectWritePasses(const DeviceProfile& profile, const KeyTableLayout& layout);
  void CheckWriteTargets(const DeviceProfile& profile, const KeyTableLayout& layout);
  void CheckLedRoad();
  void CheckSleeps(int64_t step);
  void CheckWithoutKeyboardHost();
  void CheckRefusedSignal(const std::vector<uint8_t>& bytes, const LedReception& reception,
                          const std::string& expectedOut);
  void CheckCompleteSignal(const std::vector<uint8_t>& bytes, const LedReception& reception,
                           const std::string& expectedOut, int64_t step);
  // Standard output after the banner and count line.
  std::string DebugLines() const {
    return record_.console.out.substr(std::min(record_.console.out.size(), outPrefix_.size()));
  }

  // The next logged call, or an empty one past the end.
  LoggedCall Next() { return at_ < lines_.size() ? Split(lines_[at_++]) : LoggedCall{{""}}; }
  // Takes the next call, which must be `name` with the given arguments.
  bool Expect(const std::string& name, const std::vector<int>& arguments, int* result);
  // Takes the next AccessEEPROM call, which must be to the chosen device at
  // address with value. Adds the wrapper's message to the expected error text.
  bool ExpectAccess(int address, int value, int* result);
  bool ExpectRead(int address, int* result) { return ExpectAccess(address, -1, result); }
  // Returns whether the write went through; sets broken_ when the call was not
  // the expected one.
  bool ExpectWrite(int address, int value);
  bool ExpectLibraryDestroyedNext();

  const FuzzCase& fuzzCase_;
  const RunRecord& record_;
  const std::vector<std::string>& lines_;
  ParsedLine parsed_;
  size_t at_ = 0;
  size_t access_ = 0;
  int chosen_ = 0;
  bool broken_ = false;
  bool anyWriteFailed_ = false;
  std::string expectedErr_;
  std::string outPrefix_;  // banner and count line with debug
  std::vector<std::string> violations_;
};

// Both roads send slots past the entries given: a value pair's number must
// not be left in one, where it would reach the device as a key.
void Checker::CheckSlotsPastEntries() {
  const KeyConfig defaults;
  for (int slot = parsed_.config.entryCount; slot < kMaxEntries; ++slot) {
    const KeyEntry& entry = parsed_.config.entries[static_cast<size_t>(slot)];
    const KeyEntry& preset = defaults.entries[static_cast<size_t>(slot)];
    if (entry.modifier != preset.modifier || entry.code != preset.code) {
      Fail(Format("slot %d past the %d entries goes out as modifier %d, code %d", slot, parsed_.config.entryCount,
                  entry.modifier, entry.code));
    }
  }
}

std::vector<std::string> Checker::Run() {
  const int status = record_.outcome.status;
  if (status != 0 && status != 1) Fail(Format("status %d is neither 0 nor 1", status));

  Parse(fuzzCase_.arguments, parsed_);
  if (parsed_.early) {
    CheckEarlyEnd();
    return violations_;
  }
  if (record_.outcome.endProcessNow) Fail("the process was ended early after a command line with entries");
  CheckSlotsPastEntries();
  if (record_.outcome.undestroyedLibrary != nullptr) Fail("the library object came back undestroyed");
  if (record_.devices.libraryAlive) Fail("the library object was not destroyed");
  if (lines_.empty() || lines_.front() != "CVarnel") Fail("the library object was not made first");
  if (lines_.empty() || lines_.back() != "~CVarnel") Fail("the library object was not destroyed last");

  // The accesses the library saw, whatever the order: every write value is a
  // byte, never the read request.
  for (const EepromAccess& access : record_.devices.accesses) {
    if (access.value < -1 || access.value > 255) {
      Fail(Format("write of %d to address %d: not a byte", access.value, access.address));
    }
  }

  at_ = 1;
  int count = 0;
  if (!Expect("OpenHalvorn", {}, &count)) return violations_;
  const int reported = fuzzCase_.devices.countOverride.value_or(static_cast<int>(fuzzCase_.devices.devices.size()));
  if (count != reported) Fail(Format("OpenHalvorn logged %d, the library reported %d", count, reported));

  if (parsed_.config.debug) {
    outPrefix_ = parsed_.programName + " version 3.0.3\n" + Format("OpenHalvorn found %d devices\n", count);
  }
  if (!StartsWith(record_.console.out, outPrefix_)) Fail("standard output does not begin with banner and count");
  if (!parsed_.config.debug && !record_.console.out.empty()) Fail("output on standard output without debug");

  if (count > 0) {
    CheckDirectRoad(count);
  } else {
    CheckLedRoad();
  }
  return violations_;
}

void Checker::CheckEarlyEnd() {
  const RunRecord& r = record_;
  if (!r.outcome.endProcessNow) Fail("an early end did not end the process");
  if (r.outcome.status != 1) Fail("an early end with a status other than 1");
  if (r.outcome.undestroyedLibrary == nullptr || !r.devices.libraryAlive) {
    Fail("an early end destroyed the library object");
  }
  if (lines_ != std::vector<std::string>{"CVarnel"}) Fail("a call other than the constructor before an early end");
  if (!r.devices.accesses.empty()) Fail("configuration memory touched before an early end");
  if (r.host.sendInputCalls != 0 || !r.host.sleeps.empty() || !r.host.timeline.empty()) {
    Fail("keyboard touched before an early end");
  }
  const bool hadArguments = fuzzCase_.arguments.size() > 1;
  const std::string banner =
      hadArguments && parsed_.config.debug ? parsed_.programName + " version 3.0.3\n" : std::string();
  if (r.console.out != banner) Fail("standard output of an early end is not the banner alone (or nothing)");
  if (r.console.err != parsed_.console.err) Fail("standard error of an early end is not the parser's");
}

bool Checker::Expect(const std::string& name, const std::vector<int>& arguments, int* result) {
  const size_t line = at_;
  const LoggedCall call = Next();
  bool match = call.name() == name && call.words.size() >= arguments.size() + 1;
  for (size_t i = 0; match && i < arguments.size(); ++i) match = call.words[i + 1] == std::to_string(arguments[i]);
  if (!match) {
    std::string wanted = name;
    for (const int argument : arguments) wanted += " " + std::to_string(argument);
    Fail(Format("call %zu: expected %s, got \"%s\"", line, wanted.c_str(),
                line < lines_.size() ? lines_[line].c_str() : "(end of log)"));
    broken_ = true;
    return false;
  }
  if (result != nullptr) *result = call.Result();
  return true;
}

bool Checker::ExpectAccess(int address, int value, int* result) {
  if (!Expect("AccessEEPROM", {chosen_, address, value}, nullptr)) return false;
  const std::vector<EepromAccess>& accesses = record_.devices.accesses;
  if (access_ >= accesses.size()) {
    Fail("an AccessEEPROM call was logged but not recorded");
    broken_ = true;
    return false;
  }
  const EepromAccess& access = accesses[access_++];
  *result = access.result;
  if (access.result < 0) expectedErr_ += value == -1 ? "Read error" : "Write error";
  return true;
}

bool Checker::ExpectWrite(int address, int value) {
  int result = 0;
  if (!ExpectAccess(address, value, &result)) return false;
  if (result < 0) anyWriteFailed_ = true;
  return result >= 0;
}

bool Checker::ExpectLibraryDestroyedNext() {
  if (at_ + 1 != lines_.size()) {
    Fail(Format("call %zu: expected the end of the run, got \"%s\"", at_,
                at_ < lines_.size() ? lines_[at_].c_str() : "(end of log)"));
    return false;
  }
  return true;
}

void Checker::CheckDirectRoad(int deviceCount) {
  const RunRecord& r = record_;
  if (r.host.sendInputCalls != 0 || !r.host.timeline.empty() || !r.host.sleeps.empty()) {
    Fail("keyboard touched on the direct road");
  }
  for (const std::string& line : lines_) {
    if (IsHostCall(Split(line).name())) Fail("keyboard host called on the direct road");
  }

  std::optional<DeviceProfile> profile = ExpectSearch(deviceCount);
  if (broken_) return;
  if (!profile) {
    ExpectLibraryDestroyedNext();
    if (!r.devices.accesses.empty()) Fail("configuration memory touched with no supported device");
    if (r.outcome.status != 1) Fail("status 0 with no supported device");
    if (r.console.err != "no valid device found\n") Fail("no supported device, but not \"no valid device found\"");
    return;
  }
  chosen_ = profile->index;
  if (!ExpectProbe(*profile)) return;
  if (parsed_.config.debug && !ExpectReportReads()) return;
  if (!Expect("SetLED", {chosen_, 3, 15}, nullptr)) return;

  const KeyTableLayout layout = ExpectedLayout(*profile);
  CheckWriteTargets(*profile, layout);
  ExpectWritePasses(*profile, layout);
  if (broken_) return;
  ExpectLibraryDestroyedNext();
  if (access_ != r.devices.accesses.size()) Fail("more AccessEEPROM calls recorded than logged");

  const int expectedStatus = anyWriteFailed_ ? 1 : 0;
  if (r.outcome.status != expectedStatus) {
    Fail(Format("direct road ended with status %d, expected %d", r.outcome.status, expectedStatus));
  }
  if (r.console.err != expectedErr_) {
    Fail("standard error is not the wrappers' messages: \"" + r.console.err + "\", expected \"" + expectedErr_ + "\"");
  }
}

std::optional<DeviceProfile> Checker::ExpectSearch(int deviceCount) {
  for (int n = 0; n < deviceCount; ++n) {
    int type = 0;
    int version = 0;
    if (!Expect("GetUSBType", {n}, &type) || !Expect("GetVersion", {n}, &version)) return std::nullopt;
    if (type == kFamilyThreeContacts || type == kFamilySixteenContacts) return DeviceProfile{n, type, version, 0};
  }
  return std::nullopt;
}

bool Checker::ExpectProbe(DeviceProfile& profile) {
  if (!Expect("ResetDevice", {chosen_}, nullptr)) return false;
  int ignored = 0;
  if (!ExpectRead(0, &ignored) || !ExpectRead(0, &ignored)) return false;
  if (profile.usbType == kFamilySixteenContacts) {
    profile.contacts = 16;
    return true;
  }
  int flags = 0;
  if (!ExpectRead(3, &flags)) return false;
  if (flags < 0) {
    // Without the contact count nothing may be written.
    ExpectLibraryDestroyedNext();
    if (record_.outcome.status != 1) Fail("status 0 after the contact flags could not be read");
    if (record_.console.err != expectedErr_) Fail("standard error after a failed contact-flag read");
    return false;
  }
  profile.contacts = (flags & 0x08) != 0 ? 3 : (flags & 0x02) != 0 ? 2 : 1;
  return true;
}

// The settings report reads the bounce time and up to three pairs at 24,
// stopping after the first pair whose code reads 0.
bool Checker::ExpectReportReads() {
  int value = 0;
  if (!ExpectRead(5, &value)) return false;
  for (int address = 24; address <= 28; address += 2) {
    int code = 0;
    if (!ExpectRead(address, &value) || !ExpectRead(address + 1, &code)) return false;
    if (code == 0) break;
  }
  return true;
}

void Checker::ExpectWritePasses(const DeviceProfile& profile, const KeyTableLayout& layout) {
  const KeyConfig& config = parsed_.config;
  KeyConfig adapted = config;
  AdaptKeyTable(adapted, profile);
  const bool repeatSwitch = (profile.contacts == 2 || profile.contacts == 3) && profile.version < 7;
  const bool optionFlags = profile.usbType == kFamilyThreeContacts && profile.version >= 7;
  int flags = config.repeatMask != 0 ? 0x02 : 0;
  if (config.stackClearSec > 0) flags += (config.stackClearSec & 0x0F) << 4;
  if (config.stackClearSet) flags |= 0x04;

  for (int pass = 0; pass < 2 && !broken_; ++pass) {
    if (config.bounceMs > 0) ExpectWrite(5, config.bounceMs & 0x3F);
    for (int j = 0; j < layout.pairCount && !broken_; ++j) {
      const KeyEntry& entry = adapted.entries[static_cast<size_t>(j)];
      const int address = layout.baseAddress + 2 * j;
      if (!ExpectWrite(address, entry.modifier & 0xFF) || !ExpectWrite(address + 1, entry.code & 0xFF)) break;
    }
    if (broken_) return;
    if (repeatSwitch && !ExpectWrite(layout.baseAddress + 12, adapted.entries[6].modifier & 0xFF)) return;
    if (optionFlags) ExpectWrite(40, flags);
  }
}

// Every write goes to the key table of the chosen device's layout, the bounce
// address, the repeat switch or the option flags, and only to the chosen
// device.
void Checker::CheckWriteTargets(const DeviceProfile& profile, const KeyTableLayout& layout) {
  for (const EepromAccess& access : record_.devices.accesses) {
    if (access.device != profile.index) Fail(Format("access to device %d, not the chosen one", access.device));
    if (access.value == -1) continue;
    const int a = access.address;
    const bool inTable = a >= layout.baseAddress && a < layout.baseAddress + 2 * layout.pairCount;
    const bool bounce = a == 5;
    const bool repeatSwitch = a == layout.baseAddress + 12 && (profile.contacts == 2 || profile.contacts == 3) &&
                              profile.version < 7 && profile.usbType == kFamilyThreeContacts;
    const bool optionFlags = a == 40 && profile.usbType == kFamilyThreeContacts && profile.version >= 7;
    if (!inTable && !bounce && !repeatSwitch && !optionFlags) {
      Fail(Format("write to address %d, outside what family 0x%02x version %d uses", a, profile.usbType,
                  profile.version));
    }
  }
}

void Checker::CheckLedRoad() {
  const RunRecord& r = record_;
  if (!r.devices.accesses.empty()) Fail("configuration memory touched on the keyboard-LED road");
  for (size_t i = 2; i + 1 < lines_.size(); ++i) {
    if (!IsHostCall(Split(lines_[i]).name())) Fail("call \"" + lines_[i] + "\" on the keyboard-LED road");
  }

  const KeyConfig& config = parsed_.config;
  const LedMessage message = BuildLedMessage(config);
  const int expectedLength = config.entryCount <= 8 ? 19 : config.entryCount <= 16 ? 35 : 101;
  if (message.length != expectedLength) {
    Fail(Format("%d entries gave a message of %d bytes", config.entryCount, message.length));
    return;
  }
  const std::vector<uint8_t> bytes(message.bytes.begin(), message.bytes.begin() + message.length);

  const int64_t step = std::max(config.ledStepMs, 0);  // a negative step time counts as 0
  CheckSleeps(step);
  if (fuzzCase_.noKeyboardHost) {
    CheckWithoutKeyboardHost();
    return;
  }

  std::string expectedOut;
  if (config.debug) {
    for (size_t p = 0; p < bytes.size(); ++p) expectedOut += Format("%02zu: %03d [%02x]\n", p, bytes[p], bytes[p]);
  }
  const SimulatedHostState& before = fuzzCase_.host;
  const IndicatorLevels levelsBefore{before.locks[0], before.locks[1], before.locks[2]};
  const LedReception reception = DecodeLedTimeline(r.host.timeline, levelsBefore);
  if (r.host.refuseFromCall > 0 && r.host.sendInputCalls >= r.host.refuseFromCall) {
    CheckRefusedSignal(bytes, reception, expectedOut);
  } else {
    CheckCompleteSignal(bytes, reception, expectedOut, step);
  }
}

// Sleep gets the fixed waits or the step time, never a negative or huge value.
void Checker::CheckSleeps(int64_t step) {
  for (const uint32_t sleep : record_.host.sleeps) {
    if (sleep > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) Fail(Format("Sleep(%u): huge", sleep));
    if (sleep != 20 && sleep != 100 && sleep != 2 && sleep != step) {
      Fail(Format("Sleep(%u) with step time %d", sleep, parsed_.config.ledStepMs));
    }
  }
}

// Nothing to press keys with: no key is pressed, and the run says so and
// fails.
void Checker::CheckWithoutKeyboardHost() {
  const RunRecord& r = record_;
  if (lines_.size() != 3) Fail("calls on a keyboard-LED road without a keyboard host");
  if (r.outcome.status != 1) Fail("status 0 without a keyboard host");
  if (r.console.err != "no keyboard host available: " + std::string(kNoHostReason) + "\n") {
    Fail("missing keyboard host not reported: \"" + r.console.err + "\"");
  }
}

// The signal stops at the refused call: what the indicators carried is a
// first part of the message, and the run ends with status 1.
void Checker::CheckRefusedSignal(const std::vector<uint8_t>& bytes, const LedReception& reception,
                                 const std::string& expectedOut) {
  const RunRecord& r = record_;
  if (r.outcome.status != 1) Fail("status 0 after the host refused input");
  if (r.console.err != "keyboard input refused by the host\n") Fail("refused input not reported on standard error");
  if (r.host.sendInputCalls != r.host.refuseFromCall) Fail("SendInput called again after the host refused input");
  if (lines_.size() < 2 || !StartsWith(lines_[lines_.size() - 2], "SendInput")) {
    Fail("a host call after the host refused input");
  }
  if (reception.bytes.size() > bytes.size() ||
      !std::equal(reception.bytes.begin(), reception.bytes.end(), bytes.begin())) {
    Fail("the indicators carried bytes that are not the start of the message");
  }
  // A refused call injects nothing: the signal stops between batches, and
  // only the locks it left on can break the rules.
  const bool anyOn = r.host.locks[0] || r.host.locks[1] || r.host.locks[2];
  if (reception.disturbed != anyOn) {
    Fail("the receiver's disturbance does not match the locks left on: \"" + reception.disturbance + "\"");
  }
  if (!StartsWith(expectedOut, DebugLines())) Fail("debug lines that are not the message's");
}

void Checker::CheckCompleteSignal(const std::vector<uint8_t>& bytes, const LedReception& reception,
                                  const std::string& expectedOut, int64_t step) {
  const RunRecord& r = record_;
  if (r.outcome.status != 0) Fail("keyboard-LED road ended with status 1 though nothing was refused");
  if (!r.console.err.empty()) Fail("standard error on a keyboard-LED road that went through: " + r.console.err);
  if (r.host.locks[0] || r.host.locks[1] || r.host.locks[2]) Fail("a lock is still on after the signal");
  if (!reception.startSeen) Fail("no start pattern on the indicators");
  if (!reception.closingSeen) Fail("no closing step on the indicators");
  if (!reception.complete) Fail("the indicators did not carry a whole message");
  if (reception.disturbed) Fail("the indicators broke the signal's rules: " + reception.disturbance);
  if (reception.bytes != bytes) {
    Fail(Format("the indicators carried %zu bytes, not the %zu bytes of the message", reception.bytes.size(),
                bytes.size()));
  }
  if (reception.closingSeen &&
      reception.closingUs - reception.startEndUs != 8000 * static_cast<uint64_t>(step) * bytes.size()) {
    Fail("the data did not take 8 step times per byte");
  }
  if (DebugLines() != expectedOut) Fail("debug lines that are not the message's");
}

// The environment of RunSimulated, or one whose keyboard host cannot be
// opened, and the driver without the exception guard of the tool's entry
// point: an exception that leaves a road is a finding, with its stack.
DriverOutcome RunUnguarded(const FuzzCase& fuzzCase, SimulatedDeviceSet& devices, SimulatedHostState& host,
                           CallLog& log, Console& console) {
  DriverEnvironment environment;
  environment.makeLibrary = [&devices, &log]() -> std::unique_ptr<CVarnel> {
    return std::make_unique<SimulatedVarnel>(devices, log);
  };
  if (fuzzCase.noKeyboardHost) {
    environment.openKeyboardHost = [](StopRequest& /*stop*/, std::string& whyNot) -> std::unique_ptr<KeyboardHost> {
      whyNot = kNoHostReason;
      return nullptr;
    };
  } else {
    environment.openKeyboardHost = [&host, &log](StopRequest& stop,
                                                 std::string& /*whyNot*/) -> std::unique_ptr<KeyboardHost> {
      return std::make_unique<SimulatedHost>(host, log, &stop);
    };
  }
  environment.console = &console;
  return RunMorvane(fuzzCase.arguments, environment);
}

}  // namespace

RunRecord::RunRecord(const FuzzCase& fuzzCase)
    : devices(fuzzCase.devices), host(fuzzCase.host), outcome(RunUnguarded(fuzzCase, devices, host, log, console)) {}

std::vector<std::string> CheckRun(const FuzzCase& fuzzCase, const RunRecord& record) {
  return Checker(fuzzCase, record).Run();
}

}  // namespace morvane
