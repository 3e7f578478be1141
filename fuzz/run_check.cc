#include "fuzz/run_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "app/command_line.h"
#include "base/echoed_text.h"
#include "base/hid_keys.h"
#include "base/key_config.h"
#include "base/string_format.h"
#include "device/direct_configuration.h"
#include "fuzz/led_signal_plan.h"
#include "ledlink/led_message.h"
#include "sim/led_receiver.h"

namespace morvane {
namespace {

constexpr const char* kNoHostReason = "no display to send keys to";
constexpr const char* kRefusedMessage = "keyboard input refused by the host\n";
constexpr const char* kInterruptedMessage =
    "interrupted: the keyboard locks are off again; the device did not get the configuration\n";
constexpr const char* kDisturbedMessage =
    "keyboard locks changed by someone else during the signal; the device did not get the configuration. Run "
    "morvane again and leave the lock keys alone.\n";
constexpr const char* kNotAppliedMessage =
    "the keyboard host accepted the lock keys but did not apply them; the device did not get the configuration\n";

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

// What the simulated host logs of what it staged: "Interrupt 130",
// "Stray 0x14 -> 1".
bool IsStagedEvent(const std::string& name) { return name == "Interrupt" || name == "Stray"; }

bool IsSendInput(const LoggedCall& call, bool keyUp) {
  return call.name() == "SendInput" && call.words.size() > 1 && call.words[1] == (keyUp ? "up" : "down");
}

// The keys of a SendInput line, in its order.
std::vector<std::string> KeysOf(const LoggedCall& call) {
  std::vector<std::string> keys;
  for (size_t i = 2; i < call.words.size() && call.words[i] != "->"; ++i) keys.push_back(call.words[i]);
  return keys;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Matches a SendInput call of exactly these keys, key-down or key-up.
std::function<bool(const LoggedCall&)> SendInputOf(bool keyUp, const std::vector<std::string>& keys) {
  return [keyUp, keys](const LoggedCall& c) { return IsSendInput(c, keyUp) && KeysOf(c) == keys; };
}

std::optional<Lock> LockOfKey(const std::string& key) {
  if (key == "0x14") return Lock::kCaps;
  if (key == "0x90") return Lock::kNum;
  if (key == "0x91") return Lock::kScroll;
  return std::nullopt;
}

// A stray change as the simulated host logged it, with the index of the
// timeline batch it made.
struct StrayLine {
  int afterCall = 0;
  Lock lock = Lock::kCaps;
  int batch = 0;
};

// The keyboard host's side of a keyboard-LED run, read from the call log:
// the host calls, numbered from 1 as the host counts them, and the stray
// changes.
struct HostRun {
  std::vector<std::string> lines;
  std::vector<LoggedCall> calls;
  std::vector<int> sendInputOrdinals;  // a call's number among SendInput calls; 0 for others
  std::vector<StrayLine> strays;
};

// Every SendInput call that injected and was applied made one timeline
// batch, and so did every stray change.
HostRun ReadHostRun(const std::vector<std::string>& lines, const SimulatedHostState& before) {
  HostRun run;
  int sendInputs = 0;
  int batches = 0;
  for (const std::string& line : lines) {
    const LoggedCall call = Split(line);
    if (call.name() == "Stray") {
      const std::optional<Lock> lock = LockOfKey(call.words.size() > 1 ? call.words[1] : "");
      if (lock) run.strays.push_back({static_cast<int>(run.calls.size()), *lock, batches});
      ++batches;
      continue;
    }
    if (!IsHostCall(call.name())) continue;
    int ordinal = 0;
    if (call.name() == "SendInput") {
      ordinal = ++sendInputs;
      const bool ignored = before.ignoreFromCall > 0 && ordinal >= before.ignoreFromCall;
      if (call.Result() > 0 && !ignored) ++batches;
    }
    run.lines.push_back(line);
    run.calls.push_back(call);
    run.sendInputOrdinals.push_back(ordinal);
  }
  return run;
}

// The events of a timeline's batches [first, end), and the levels before
// them.
struct TimelinePart {
  IndicatorTimeline events;
  LockLevels before;
};

TimelinePart PartOfTimeline(const IndicatorTimeline& timeline, const LockLevels& start, int first, int end) {
  TimelinePart part;
  part.before = start;
  int batch = 0;
  for (const IndicatorEvent& event : timeline) {
    if (batch >= end) break;
    if (batch >= first) {
      part.events.push_back(event);
    } else if (event.kind == IndicatorEvent::Kind::kChange) {
      SetLevel(part.before, event.lock, event.on);
    }
    if (event.kind == IndicatorEvent::Kind::kBatchEnd) ++batch;
  }
  return part;
}

// What the command line says, read the same way the driver reads it.
struct ParsedLine {
  bool lone = false;              // --help, -h, --version or --keys alone (or as a word)
  bool loneFindsNothing = false;  // --keys WORD that no name holds
  bool early = false;             // one of the three early ends
  bool nothingToSend = false;     // read whole, but every pair became a setting
  KeyConfig config;
  CapturingConsole console;  // what the parser printed
  std::string programName;   // as the debug line shows it
};

void Parse(const std::vector<std::string>& arguments, ParsedLine& parsed) {
  parsed.programName = arguments.empty() ? std::string() : PrintableBytes(arguments[0]);
  if (arguments.size() <= 1) {
    parsed.early = true;
    return;
  }
  const std::vector<std::string> given(arguments.begin() + 1, arguments.end());
  const LoneCommand lone = ReadLoneCommand(given);
  if (lone.option != LoneOption::kNone) {
    parsed.lone = true;
    parsed.loneFindsNothing = lone.option == LoneOption::kListKeys && FormatKeyList(lone.keysContaining).empty();
    return;
  }
  const std::vector<std::string> rest = PairArguments(given);
  if (rest.empty()) {
    parsed.early = true;
    return;
  }
  const bool ok = ParseCommandLine(rest, parsed.config, parsed.console);
  parsed.early = !ok || parsed.config.entryCount == 0;
  parsed.nothingToSend = ok && parsed.config.entryCount == 0;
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
  void CheckSignalCalls(const LedSignalPlan& plan, int made, int64_t step);
  void CheckDecodeIsPrefix(const std::vector<uint8_t>& bytes);
  void CheckRefusedSignal(int made, const std::vector<uint8_t>& bytes);
  void CheckStoppedSignal(const LedSignalStop& stop, const LedSignalPlan& plan, int64_t step);
  // What the clean-up after a stopped signal read and did.
  struct CleanUp {
    bool read[3] = {false, false, false};  // indexed by Lock
    int readCall[3] = {0, 0, 0};
    // How many of its key-down batches that were injected and applied
    // switched each lock.
    int applied[3] = {0, 0, 0};
    // Every batch it began was injected and applied, and every key-up
    // injected: the host took the whole clean-up.
    bool whole = true;
  };
  // Nothing when the calls were not the clean-up's.
  std::optional<CleanUp> ExpectCleanUp(int made, const char* why, const LedSignalPlan& plan, int64_t step);
  bool ExpectCleanUpReads(size_t& at, const char* why, CleanUp& cleanUp);
  bool ExpectScrollPresses(size_t& at, const char* why, int64_t step, bool caps, bool& num, CleanUp& cleanUp);
  bool ExpectCleanUpPress(size_t& at, const char* why, const std::vector<std::string>& keys, int64_t holdMs,
                          bool settle, CleanUp& cleanUp);
  // The complete message the key device holds after the run, by its own
  // count of Scroll Lock changes; 0 for none.
  int HeldLength() const;
  // Takes the host call at `at` when it matches; otherwise a violation.
  bool ExpectHostCall(size_t& at, const char* why, const std::string& due,
                      const std::function<bool(const LoggedCall&)>& matches);
  void CheckStatusRange();
  void CheckPrintableOutput();
  void CheckLoneOption();
  void CheckCompleteSignal(const std::vector<uint8_t>& bytes, const LedSignalPlan& plan, int64_t step);
  bool StrayParity(Lock lock, int from) const;
  LockLevels LevelsBefore() const {
    const SimulatedHostState& before = fuzzCase_.host;
    return {before.locks[0], before.locks[1], before.locks[2]};
  }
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
  HostRun host_;           // on the keyboard-LED road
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
  CheckStatusRange();
  CheckPrintableOutput();

  Parse(fuzzCase_.arguments, parsed_);
  if (parsed_.lone) {
    CheckLoneOption();
    return violations_;
  }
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

// 0 or 1, or the status an interrupt asked for when the host staged one.
void Checker::CheckStatusRange() {
  const int status = record_.outcome.status;
  const bool staged = fuzzCase_.host.interruptAtCall > 0;
  if (status == 0 || status == 1 || (staged && status == fuzzCase_.host.interruptStatus)) return;
  Fail(Format("status %d is neither 0 nor 1%s", status, staged ? " nor the interrupt's" : ""));
}

// Whatever the arguments hold, nothing but printable ASCII and line ends
// reaches either stream: no argument can steer a terminal. The usage text's
// own tab is the one exception.
void Checker::CheckPrintableOutput() {
  const struct {
    const char* name;
    const std::string& text;
  } streams[] = {{"output", record_.console.out}, {"error", record_.console.err}};
  const std::string usageLine = "sScCaAgG\tsecond key";
  for (const auto& stream : streams) {
    std::string text = stream.text;
    for (size_t at = text.find(usageLine); at != std::string::npos; at = text.find(usageLine, at)) {
      text.erase(at, usageLine.size());
    }
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte != '\n' && (byte < 0x20 || byte > 0x7E)) {
        Fail(Format("byte 0x%02x on standard %s", byte, stream.name));
        break;
      }
    }
  }
}

// An option alone prints on standard output and ends with status 0; the
// library object is made and destroyed, nothing else is called.
void Checker::CheckLoneOption() {
  const RunRecord& r = record_;
  if (lines_ != std::vector<std::string>{"CVarnel", "~CVarnel"}) Fail("an option alone called the library");
  if (r.host.sendInputCalls != 0 || !r.host.timeline.empty()) Fail("an option alone touched the keyboard");
  if (parsed_.loneFindsNothing) {
    // --keys WORD that no name holds says so on standard error, status 1.
    if (r.outcome.status != 1 || r.outcome.endProcessNow) Fail("a key list of no name did not end with status 1");
    if (!r.console.out.empty() || r.console.err.empty()) Fail("a key list of no name printed elsewhere than stderr");
    return;
  }
  if (r.outcome.status != 0 || r.outcome.endProcessNow) Fail("an option alone did not end normally with status 0");
  if (r.console.out.empty() || !r.console.err.empty()) Fail("an option alone printed elsewhere than standard output");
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
  if (parsed_.nothingToSend) {
    // No entry left: one line that says so, whatever the terminal.
    const std::string& err = r.console.err;
    const bool oneLine = err.starts_with("nothing to send: ") && err.find('\n') + 1 == err.size();
    if (!oneLine) Fail("a command line without entries did not end with one 'nothing to send' line");
  } else if (r.console.err != parsed_.console.err) {
    Fail("standard error of an early end is not the parser's");
  }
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
    const std::string name = Split(lines_[i]).name();
    if (!IsHostCall(name) && !IsStagedEvent(name)) Fail("call \"" + lines_[i] + "\" on the keyboard-LED road");
  }

  const KeyConfig& config = parsed_.config;
  const LedMessage message = BuildLedMessage(config);
  const int expectedLength = config.entryCount <= 8 ? 19 : config.entryCount <= 16 ? 35 : 101;
  if (message.length != expectedLength) {
    Fail(Format("%d entries gave a message of %d bytes", config.entryCount, message.length));
    return;
  }
  const std::vector<uint8_t> bytes(message.bytes.begin(), message.bytes.begin() + message.length);

  // The parser refuses faster steps: no signal goes out below the floor.
  if (config.ledStepMs < kSmallestLedStepMs) {
    Fail(Format("a signal at a step time of %d ms, below the smallest %d ms", config.ledStepMs, kSmallestLedStepMs));
    return;
  }
  const int64_t step = config.ledStepMs;
  CheckSleeps(step);
  if (fuzzCase_.noKeyboardHost) {
    CheckWithoutKeyboardHost();
    return;
  }

  host_ = ReadHostRun(lines_, fuzzCase_.host);
  const LedSignalPlan plan = PlanLedSignal(fuzzCase_.host, message.length);
  const LedSignalStop stop = PlanLedSignalStop(fuzzCase_.host, plan, message.length);
  CheckSignalCalls(plan, stop.callsMade, step);
  CheckDecodeIsPrefix(bytes);
  std::string expectedOut;
  if (config.debug) {
    for (int p = 0; p < stop.bytesStarted; ++p) {
      const uint8_t byte = bytes[static_cast<size_t>(p)];
      expectedOut += Format("%02d: %03d [%02x]\n", p, byte, byte);
    }
  }
  if (DebugLines() != expectedOut) {
    Fail(Format("debug lines that are not those of the first %d bytes", stop.bytesStarted));
  }

  switch (stop.end) {
    case SignalEnd::kSent:
      CheckCompleteSignal(bytes, plan, step);
      break;
    case SignalEnd::kRefused:
      CheckRefusedSignal(stop.callsMade, bytes);
      break;
    case SignalEnd::kInterrupted:
    case SignalEnd::kDisturbed:
    case SignalEnd::kLockKeyPressed:
    case SignalEnd::kKeyboardGone:
    case SignalEnd::kKeyboardAsleep:
    case SignalEnd::kNotApplied:
      CheckStoppedSignal(stop, plan, step);
      break;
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

// The first `made` host calls are the signal's, in its fixed order and with
// its waits.
void Checker::CheckSignalCalls(const LedSignalPlan& plan, int made, int64_t step) {
  static const char* const kReadKeys[3] = {"0x14", "0x90", "0x91"};
  const std::vector<LoggedCall>& calls = host_.calls;
  if (calls.size() < static_cast<size_t>(made)) {
    Fail(Format("the signal stopped after %zu host calls; %d were due", calls.size(), made));
  }
  auto sleepOf = [&plan, step](int c) -> int64_t {
    if (plan.clearing && c == 5) return 20;
    if (plan.clearing && c == 7) return 100;
    if (c == plan.closingDownCall + 1) return 2;
    return step;
  };
  for (int c = 1; c <= made && static_cast<size_t>(c) <= calls.size(); ++c) {
    const LoggedCall& call = calls[static_cast<size_t>(c) - 1];
    std::string due;
    if (c <= 3) {
      due = std::string("GetKeyState ") + kReadKeys[c - 1];
    } else if (c % 4 == 0) {
      due = "SendInput down";
    } else if (c % 4 == 2) {
      due = "SendInput up " + Joined(KeysOf(calls[static_cast<size_t>(c) - 3]));
    } else {
      due = Format("Sleep %lld", static_cast<long long>(sleepOf(c)));
    }
    const std::string& line = host_.lines[static_cast<size_t>(c) - 1];
    const bool keyDown = c > 3 && c % 4 == 0;
    if (keyDown ? !IsSendInput(call, false) || KeysOf(call).empty() : line.rfind(due + " ", 0) != 0 && line != due) {
      Fail(Format("host call %d: \"%s\", where the signal has %s", c, line.c_str(), due.c_str()));
      return;
    }
  }
}

// Whatever stopped the signal, the indicators carried a first part of the
// message. A stray Scroll Lock change after the read looks like a symbol to
// the device; what came from then on is the person's, not the tool's.
void Checker::CheckDecodeIsPrefix(const std::vector<uint8_t>& bytes) {
  int end = std::numeric_limits<int>::max();
  for (const StrayLine& stray : host_.strays) {
    if (stray.lock == Lock::kScroll && stray.afterCall >= ReadCall(Lock::kScroll)) end = std::min(end, stray.batch);
  }
  const TimelinePart part = PartOfTimeline(record_.host.timeline, LevelsBefore(), 0, end);
  const LedReception reception = DecodeLedTimeline(part.events, part.before);
  if (reception.bytes.size() > bytes.size() ||
      !std::equal(reception.bytes.begin(), reception.bytes.end(), bytes.begin())) {
    Fail("the indicators carried bytes that are not the start of the message");
  }
}

// The signal stops at the refused call, with no clean-up: a host that
// refuses input would refuse that too. The key device then holds no complete
// message, but where nothing can help it: the host stopped taking input
// right after the message's own symbol that made Scroll Lock change 77 or
// 141 and left all three indicators off. The device then holds the
// message's own first 19 or 35 bytes.
void Checker::CheckRefusedSignal(int made, const std::vector<uint8_t>& bytes) {
  const RunRecord& r = record_;
  if (r.outcome.status != 1) Fail("status 0 after the host refused input");
  if (r.console.err != kRefusedMessage) Fail("refused input not reported on standard error");
  if (r.host.sendInputCalls != r.host.refuseFromCall) Fail("SendInput called again after the host refused input");
  if (host_.calls.size() != static_cast<size_t>(made) || host_.calls.empty() ||
      host_.calls.back().name() != "SendInput" || host_.calls.back().Result() != 0) {
    Fail("a host call after the host refused input");
  }
  // A refused call injects nothing: the signal stops between batches, and
  // only the locks it left on can break the rules (unless someone else
  // changed a lock too).
  if (!host_.strays.empty()) return;
  const LedReception reception = DecodeLedTimeline(r.host.timeline, LevelsBefore());
  const bool anyOn = r.host.locks[0] || r.host.locks[1] || r.host.locks[2];
  if (reception.disturbed != anyOn) {
    Fail("the receiver's disturbance does not match the locks left on: \"" + reception.disturbance + "\"");
  }
  const int held = HeldLength();
  const bool ownPrefix = held > 0 && static_cast<size_t>(held) < bytes.size() && reception.complete &&
                         std::equal(reception.bytes.begin(), reception.bytes.end(), bytes.begin());
  if (held != 0 && !ownPrefix) {
    Fail(Format("the key device holds a complete %d-byte message after the host refused input", held));
  }
}

int Checker::HeldLength() const { return HeldMessageLength(DecodeLedTimeline(record_.host.timeline, LevelsBefore())); }

// Stopped by an interrupt, a stray change or a batch not applied: the run
// says why, only the clean-up comes after the signal's last call, and every
// lock ends as the clean-up left it. When the host took the whole clean-up
// and no stray change came after it read Scroll Lock, the key device holds
// no complete message.
void Checker::CheckStoppedSignal(const LedSignalStop& stop, const LedSignalPlan& plan, int64_t step) {
  const RunRecord& r = record_;
  const char* why = stop.end == SignalEnd::kInterrupted ? "an interrupt"
                    : stop.end == SignalEnd::kDisturbed ? "a stray lock change"
                                                        : "a batch not applied";
  const int status = stop.end == SignalEnd::kInterrupted ? fuzzCase_.host.interruptStatus : 1;
  if (r.outcome.status != status) Fail(Format("status %d after %s, expected %d", r.outcome.status, why, status));
  const char* message = stop.end == SignalEnd::kInterrupted ? kInterruptedMessage
                        : stop.end == SignalEnd::kDisturbed ? kDisturbedMessage
                                                            : kNotAppliedMessage;
  if (r.console.err != message) Fail(Format("standard error after %s: \"%s\"", why, r.console.err.c_str()));

  const std::optional<CleanUp> cleanUp = ExpectCleanUp(stop.callsMade, why, plan, step);
  if (!cleanUp) return;
  for (const Lock lock : kAllLocks) {
    const size_t index = IndexOf(lock);
    const bool switched = cleanUp->applied[index] % 2 != 0;
    const bool expected = (cleanUp->read[index] != switched) != StrayParity(lock, cleanUp->readCall[index]);
    if (r.host.locks[index] != expected) {
      Fail(Format("%s is %s after %s, expected %s", LockName(lock), r.host.locks[index] ? "on" : "off", why,
                  expected ? "on" : "off"));
    }
  }
  const bool ignoredBefore = fuzzCase_.host.ignoreFromCall > 0 && stop.end == SignalEnd::kNotApplied;
  const int scrollRead = cleanUp->readCall[IndexOf(Lock::kScroll)];
  const bool strayUnseen = std::any_of(host_.strays.begin(), host_.strays.end(),
                                       [scrollRead](const StrayLine& stray) { return stray.afterCall >= scrollRead; });
  if (cleanUp->whole && !ignoredBefore && !strayUnseen && HeldLength() != 0) {
    Fail(Format("the key device holds a complete %d-byte message after %s", HeldLength(), why));
  }
}

bool Checker::ExpectHostCall(size_t& at, const char* why, const std::string& due,
                             const std::function<bool(const LoggedCall&)>& matches) {
  if (at < host_.calls.size() && matches(host_.calls[at])) {
    ++at;
    return true;
  }
  Fail(Format("host call %zu after %s: \"%s\", where the clean-up has %s", at + 1, why,
              at < host_.calls.size() ? host_.lines[at].c_str() : "(end of calls)", due.c_str()));
  return false;
}

// The key-up of a batch whose keys are down and the reads of Scroll, Num and
// Caps Lock. Before the start pattern's key-down went out, one batch then
// switches off what they read on: down, Sleep 2, up. After it, up to three
// Scroll Lock presses (down, Sleep step, up, Sleep step), each with Num
// Lock when Caps and Num Lock are off, then one batch switching off the Num
// and Caps Lock that are on: down, Sleep 2, up. No more once the host
// refused a batch. Nothing follows.
std::optional<Checker::CleanUp> Checker::ExpectCleanUp(int made, const char* why, const LedSignalPlan& plan,
                                                       int64_t step) {
  const std::vector<LoggedCall>& calls = host_.calls;
  size_t at = static_cast<size_t>(made);
  CleanUp cleanUp;
  if (made >= 4 && made % 4 <= 1) {
    const std::vector<std::string> down = KeysOf(calls[static_cast<size_t>(made / 4 * 4) - 1]);
    if (!ExpectHostCall(at, why, "the key-up of the batch that is down", SendInputOf(true, down))) {
      return std::nullopt;
    }
    if (calls[at - 1].Result() == 0) cleanUp.whole = false;
  }
  if (!ExpectCleanUpReads(at, why, cleanUp)) return std::nullopt;
  const bool scroll = cleanUp.read[IndexOf(Lock::kScroll)];
  bool num = cleanUp.read[IndexOf(Lock::kNum)];
  const bool caps = cleanUp.read[IndexOf(Lock::kCaps)];
  const bool started = made >= plan.FirstSymbolCall(0) - 4;  // the start pattern's key-down went out
  std::vector<std::string> off;
  if (!started && scroll) off.emplace_back("0x91");
  if (started && !ExpectScrollPresses(at, why, step, caps, num, cleanUp)) {
    return at == calls.size() ? std::optional<CleanUp>(cleanUp) : std::nullopt;
  }
  if (num) off.emplace_back("0x90");
  if (caps) off.emplace_back("0x14");
  const bool pressed = off.empty() || ExpectCleanUpPress(at, why, off, 2, false, cleanUp);
  if (!pressed && at != calls.size()) return std::nullopt;
  if (at != calls.size()) {
    Fail(Format("host call %zu after the clean-up that followed %s: \"%s\"", at + 1, why, host_.lines[at].c_str()));
  }
  return cleanUp;
}

// Up to three Scroll Lock presses, each with Num Lock when Caps and Num Lock
// are off. False when nothing may follow them: the host refused a batch, or
// the calls were not the presses'.
bool Checker::ExpectScrollPresses(size_t& at, const char* why, int64_t step, bool caps, bool& num, CleanUp& cleanUp) {
  const std::vector<LoggedCall>& calls = host_.calls;
  for (int presses = 0; at < calls.size() && IsSendInput(calls[at], false) && !KeysOf(calls[at]).empty() &&
                        KeysOf(calls[at]).front() == "0x91";) {
    if (++presses > 3) {
      Fail(Format("more than three Scroll Lock presses in the clean-up after %s", why));
      return false;
    }
    std::vector<std::string> keys = {"0x91"};
    if (!num && !caps) {
      keys.emplace_back("0x90");
      num = true;
    }
    if (!ExpectCleanUpPress(at, why, keys, step, true, cleanUp)) return false;
  }
  return true;
}

// GetKeyState of Scroll, Num and Caps Lock, in that order.
bool Checker::ExpectCleanUpReads(size_t& at, const char* why, CleanUp& cleanUp) {
  static const struct {
    Lock lock;
    const char* key;
  } kReads[3] = {{Lock::kScroll, "0x91"}, {Lock::kNum, "0x90"}, {Lock::kCaps, "0x14"}};
  for (const auto& read : kReads) {
    const std::string key = read.key;
    auto isRead = [&key](const LoggedCall& c) {
      return c.name() == "GetKeyState" && c.words.size() > 1 && c.words[1] == key;
    };
    if (!ExpectHostCall(at, why, "GetKeyState " + key, isRead)) return false;
    const size_t index = IndexOf(read.lock);
    cleanUp.read[index] = (host_.calls[at - 1].Result() & 1) != 0;
    cleanUp.readCall[index] = static_cast<int>(at);
  }
  return true;
}

// One press of the clean-up: down, Sleep holdMs, up, and with settle Sleep
// holdMs again. False when nothing may follow it: the host refused a batch,
// or the calls were not the press's.
bool Checker::ExpectCleanUpPress(size_t& at, const char* why, const std::vector<std::string>& keys, int64_t holdMs,
                                 bool settle, CleanUp& cleanUp) {
  const std::vector<LoggedCall>& calls = host_.calls;
  const std::string hold = Format("Sleep %lld", static_cast<long long>(holdMs));
  auto isHold = [&hold](const LoggedCall& c) { return Joined(c.words) == hold; };
  if (!ExpectHostCall(at, why, "SendInput down " + Joined(keys), SendInputOf(false, keys))) return false;
  const bool injected = calls[at - 1].Result() == static_cast<int>(keys.size());
  const int ignoreFrom = fuzzCase_.host.ignoreFromCall;
  const bool applied = injected && (ignoreFrom == 0 || host_.sendInputOrdinals[at - 1] < ignoreFrom);
  if (!applied) cleanUp.whole = false;
  if (!injected) return false;
  if (applied) {
    for (const std::string& key : keys) ++cleanUp.applied[static_cast<int>(*LockOfKey(key))];
  }
  if (!ExpectHostCall(at, why, hold, isHold) ||
      !ExpectHostCall(at, why, "SendInput up " + Joined(keys), SendInputOf(true, keys))) {
    return false;
  }
  if (calls[at - 1].Result() != static_cast<int>(keys.size())) {
    cleanUp.whole = false;
    return false;
  }
  return !settle || ExpectHostCall(at, why, hold, isHold);
}

// The whole message went out. A stray change before a lock was read is what
// the signal started from, one after the closing key-down is the person's to
// keep; between them the indicators carried exactly the message.
void Checker::CheckCompleteSignal(const std::vector<uint8_t>& bytes, const LedSignalPlan& plan, int64_t step) {
  const RunRecord& r = record_;
  if (r.outcome.status != 0) {
    Fail(Format("keyboard-LED road ended with status %d though nothing stopped the signal", r.outcome.status));
  }
  if (!r.console.err.empty()) Fail("standard error on a keyboard-LED road that went through: " + r.console.err);
  if (host_.calls.size() != static_cast<size_t>(plan.lastCall)) {
    Fail(Format("%zu host calls in a signal of %d", host_.calls.size(), plan.lastCall));
  }
  for (const Lock lock : kAllLocks) {
    const bool expected = StrayParity(lock, plan.closingDownCall);
    const bool on = r.host.locks[IndexOf(lock)];
    if (on && !expected) Fail(Format("a lock is still on after the signal: %s", LockName(lock)));
    if (!on && expected) Fail(Format("%s, changed after the closing key-down, was switched back", LockName(lock)));
  }

  int first = 0;
  int end = std::numeric_limits<int>::max();
  for (const StrayLine& stray : host_.strays) {
    if (stray.afterCall < 4) first = std::max(first, stray.batch + 1);
    if (stray.afterCall >= plan.closingDownCall) end = std::min(end, stray.batch);
  }
  const TimelinePart part = PartOfTimeline(r.host.timeline, LevelsBefore(), first, end);
  const LedReception reception = DecodeLedTimeline(part.events, part.before);
  if (!reception.startSeen) Fail("no start pattern on the indicators");
  if (!reception.closingSeen) Fail("no closing step on the indicators");
  if (!reception.complete) Fail("the indicators did not carry a whole message");
  if (reception.disturbed) Fail("the indicators broke the signal's rules: " + reception.disturbance);
  if (reception.bytes != bytes) {
    Fail(Format("the indicators carried %zu bytes, not the %zu bytes of the message", reception.bytes.size(),
                bytes.size()));
  }
  if (HeldMessageLength(reception) != static_cast<int>(bytes.size())) {
    Fail(Format("status 0, but the key device holds %d complete bytes, not the %zu of the message",
                HeldMessageLength(reception), bytes.size()));
  }
  if (reception.closingSeen &&
      reception.closingUs - reception.startEndUs != 8000 * static_cast<uint64_t>(step) * bytes.size()) {
    Fail("the data did not take 8 step times per byte");
  }
}

// Whether the stray changes of lock after host call `from` or later flip it
// an odd number of times.
bool Checker::StrayParity(Lock lock, int from) const {
  bool flipped = false;
  for (const StrayLine& stray : host_.strays) {
    if (stray.lock == lock && stray.afterCall >= from) flipped = !flipped;
  }
  return flipped;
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
    environment.openKeyboardHost = [](const KeyboardHostRequest& /*request*/,
                                      std::string& whyNot) -> std::unique_ptr<KeyboardHost> {
      whyNot = kNoHostReason;
      return nullptr;
    };
  } else {
    environment.openKeyboardHost = [&host, &log](const KeyboardHostRequest& request,
                                                 std::string& /*whyNot*/) -> std::unique_ptr<KeyboardHost> {
      return std::make_unique<SimulatedHost>(host, log, request.stop);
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
