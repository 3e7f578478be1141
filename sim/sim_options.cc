#include "sim/sim_options.h"

#include <cstdint>
#include <limits>

#include "app/command_line.h"
#include "base/echoed_text.h"
#include "base/key_config.h"

namespace morvane {

const char* const kSimUsage =
    "usage: morvane-sim [OPTION]... [--] [ARG]...\n"
    "  --device TYPE,VERSION[,ADDR=VALUE]...  attach a simulated device (repeatable)\n"
    "  --count N                the simulated library reports N devices (0: none,\n"
    "                           the keyboard lights)\n"
    "  --fail-read ADDR|all     reads of ADDR fail (repeatable)\n"
    "  --fail-write ADDR[@K]|all  writes to ADDR fail, or only its K-th write\n"
    "                           (repeatable)\n"
    "  --locks CNS              Caps, Num, Scroll Lock before the run, e.g. 010\n"
    "  --refuse-input K         the simulated host refuses its K-th batch of lock\n"
    "                           keys and the rest\n"
    "  --interrupt K            Ctrl+C arrives during the host's K-th call\n"
    "  --stray K:L              lock L (C, N or S) flips after the host's K-th call\n"
    "                           (repeatable)\n"
    "  --trace FILE             write the call trace to FILE\n"
    "  --plot FILE.svg          draw the lights as the key device sees them (SVG)\n"
    "  --layout NAME            this computer's keyboard layout, by its XKB name\n"
    "                           (de, fr(azerty))\n"
    "  --show                   summarize what reached the device\n"
    "  --press C[,C]...[,stop|,close]  after programming, press the simulated key\n"
    "                           device's contacts C in turn for morvane check\n"
    "                           (then Ctrl+C, or the keys' source closing)\n"
    "  --program P,P...         program these pairs before the check, not its own\n";

std::string SimHelp() {
  std::string text =
      "morvane-sim runs morvane's own program against a simulated key device and\n"
      "keyboard host and shows what would reach the device. Nothing on the machine\n"
      "is touched. The ARGs go to morvane unchanged (morvane --help), its output\n"
      "and status pass through; an option error ends with status 2.\n\n";
  text += kSimUsage;
  text +=
      "  --help, -h               this text (alone on the command line)\n"
      "  --version                the version (alone)\n"
      "  --keys [WORD]            every key name morvane takes, or those that hold\n"
      "                           WORD (alone)\n"
      "\n"
      "Examples:\n"
      "  morvane-sim --show -- a s 0 n b rc 0 n 30 b\n"
      "  morvane-sim --locks 010 --trace led.txt --show -- enter n esc s\n"
      "  morvane-sim --device 0x41,7,3=8 --show -- f13 n 0 n\n"
      "  morvane-sim --press 0,1 check a n 0 n b rc 0 n\n";
  return text;
}

namespace {

// Serves both bases: the caller rejects a digit not below its base, so 'a' gives 10 and is refused
// in a decimal number.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps empty parts and returns at least one part, even for an empty text, so a caller may read
// the first without a check. "0x41,,3=8" gives "0x41", "" and "3=8", and the empty part then fails
// as a number.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Both ends are inclusive. Malformed and out-of-range texts give the same empty result, so a
// caller needs one message for both.
std::optional<int> ParseInRange(const std::string& text, int low, int high) {
  const std::optional<int> number = ParseSimNumber(text);
  if (!number || *number < low || *number > high) return std::nullopt;
  return number;
}

// The range check is what makes the result usable as an index into a device's memory. The messages
// that refuse an address spell out 255, so they have to change together with kSimulatedMemorySize.
std::optional<int> ParseAddress(const std::string& text) { return ParseInRange(text, 0, kSimulatedMemorySize - 1); }

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// Each reader takes the option's value and returns an empty text on success
// or why the value is bad.
std::string ReadDevice(const std::string& value, SimOptions& options) {
  const std::vector<std::string> fields = Split(value, ',');
  if (fields.size() < 2) return "expected TYPE,VERSION[,ADDR=VALUE]...";
  SimulatedDevice device;
  const std::optional<int> usbType = ParseSimNumber(fields[0]);
  if (!usbType) return "TYPE is not a number";
  const std::optional<int> version = ParseSimNumber(fields[1]);
  if (!version) return "VERSION is not a number";
  device.usbType = *usbType;
  device.version = *version;
  for (size_t i = 2; i < fields.size(); ++i) {
    const size_t equals = fields[i].find('=');
    if (equals == std::string::npos) return "expected ADDR=VALUE, got " + Echoed(fields[i]);
    const std::optional<int> address = ParseAddress(fields[i].substr(0, equals));
    if (!address) return "ADDR must be a number from 0 to 255 in " + Echoed(fields[i]);
    const std::optional<int> byte = ParseInRange(fields[i].substr(equals + 1), 0, 255);
    if (!byte) return "VALUE must be a number from 0 to 255 in " + Echoed(fields[i]);
    device.memory[static_cast<size_t>(*address)] = *byte;
  }
  options.devices.devices.push_back(device);
  return {};
}

std::string ReadCount(const std::string& value, SimOptions& options) {
  // No range is applied: zero and negative counts are accepted too.
  const std::optional<int> count = ParseSimNumber(value);
  if (!count) return "expected a number";
  options.devices.countOverride = *count;
  return {};
}

std::string ReadFailRead(const std::string& value, SimOptions& options) {
  if (value == "all") {
    options.devices.failAllReads = true;
    return {};
  }
  const std::optional<int> address = ParseAddress(value);
  if (!address) return "expected an address from 0 to 255 or 'all'";
  options.devices.failingReads.insert(*address);
  return {};
}

std::string ReadFailWrite(const std::string& value, SimOptions& options) {
  if (value == "all") {
    options.devices.failAllWrites = true;
    return {};
  }
  const size_t at = value.find('@');
  const std::string addressText = value.substr(0, at);
  // Without this check "all@2" would fail as an address, with a message that offers 'all' as a
  // valid choice.
  if (addressText == "all") return "'all' takes no @K";
  const std::optional<int> address = ParseAddress(addressText);
  if (!address) return "expected an address from 0 to 255 or 'all'";
  if (at == std::string::npos) {
    options.devices.failingWrites.insert(*address);
    return {};
  }
  // Counts from 1: "30@2" stores attempt 2 under address 30, while a plain "30" goes into the
  // separate set of addresses without an attempt number. Repeating the option for one address adds
  // further attempts.
  const std::optional<int> attempt = ParseInRange(value.substr(at + 1), 1, kIntMax);
  if (!attempt) return "K must be a number from 1 up";
  options.devices.failingWriteAttempts[*address].insert(*attempt);
  return {};
}

std::string ReadLocks(const std::string& value, SimOptions& options) {
  if (value.size() != 3) return "expected three digits 0 or 1";
  for (size_t i = 0; i < 3; ++i) {
    if (value[i] != '0' && value[i] != '1') return "expected three digits 0 or 1";
    options.locks[i] = value[i] == '1';
  }
  return {};
}

std::string ReadRefuseInput(const std::string& value, SimOptions& options) {
  // Zero is refused because a stored 0 means that SendInput does not refuse at all.
  const std::optional<int> call = ParseInRange(value, 1, kIntMax);
  if (!call) return "K must be a number from 1 up";
  options.refuseInputFrom = *call;
  return {};
}

// Host calls are GetKeyState, SendInput and Sleep, counted together from 1.
std::string ReadInterrupt(const std::string& value, SimOptions& options) {
  const std::optional<int> call = ParseInRange(value, 1, kIntMax);
  if (!call) return "K must be a number from 1 up";
  options.interruptAtCall = *call;
  return {};
}

std::string ReadStray(const std::string& value, SimOptions& options) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return "expected K:L";
  const std::optional<int> call = ParseInRange(value.substr(0, colon), 1, kIntMax);
  if (!call) return "K must be a number from 1 up";
  // "12:N" gives a change of Num Lock after call 12. The letter must be a capital and stand alone,
  // since the whole rest of the value is compared.
  const std::string lock = value.substr(colon + 1);
  StrayChange stray;
  stray.afterCall = *call;
  if (lock == "C") {
    stray.lock = Lock::kCaps;
  } else if (lock == "N") {
    stray.lock = Lock::kNum;
  } else if (lock == "S") {
    stray.lock = Lock::kScroll;
  } else {
    return "L must be C, N or S";
  }
  options.strays.push_back(stray);
  return {};
}

std::string ReadTrace(const std::string& value, SimOptions& options) {
  if (value.empty()) return "expected a file name";
  options.traceFile = value;
  return {};
}

std::string ReadPlot(const std::string& value, SimOptions& options) {
  if (value.empty()) return "expected a file name";
  // The picture is SVG whatever the name says: a name that says otherwise
  // (x.png) would mislead whoever opens it.
  if (value.size() <= 4 || !value.ends_with(".svg")) return "expected a file name that ends in .svg";
  options.plotFile = value;
  return {};
}

std::string ReadPress(const std::string& value, SimOptions& options) {
  const std::vector<std::string> items = Split(value, ',');
  for (size_t i = 0; i < items.size(); ++i) {
    const bool last = i + 1 == items.size();
    if (last && i > 0 && items[i] == "stop") {
      options.stopAfterPresses = true;
    } else if (last && i > 0 && items[i] == "close") {
      options.closeAfterPresses = true;
    } else if (const std::optional<int> contact = ParseInRange(items[i], 0, kMaxEntries / 2 - 1)) {
      options.presses.push_back(*contact);
    } else {
      return "expected contacts from 0 to 23, then stop or close";
    }
  }
  options.pressing = true;
  return {};
}

std::string ReadProgram(const std::string& value, SimOptions& options) {
  std::vector<std::string> pairs;
  for (const std::string& item : Split(value, ',')) {
    for (const std::string& word : Split(item, ' ')) {
      if (!word.empty()) pairs.push_back(word);
    }
  }
  if (pairs.empty()) return "expected pairs";
  options.program = pairs;
  return {};
}

std::string ReadLayout(const std::string& value, SimOptions& options) {
  if (value.empty()) return "expected a layout name";
  options.layout = value;
  return {};
}

struct OptionReader {
  const char* name;
  std::string (*read)(const std::string& value, SimOptions& options);
};

constexpr OptionReader kReaders[] = {
    {"--device", ReadDevice},      {"--count", ReadCount},
    {"--fail-read", ReadFailRead}, {"--fail-write", ReadFailWrite},
    {"--locks", ReadLocks},        {"--refuse-input", ReadRefuseInput},
    {"--trace", ReadTrace},        {"--interrupt", ReadInterrupt},
    {"--stray", ReadStray},        {"--plot", ReadPlot},
    {"--layout", ReadLayout},      {"--press", ReadPress},
    {"--program", ReadProgram},
};

// --help, -h, --version, --keys at arguments[at]: alone, or --keys WORD.
bool ReadLone(LoneOption lone, size_t at, const std::vector<std::string>& arguments, SimOptions& options,
              std::string& error) {
  const bool keysOfWord = at == 0 && arguments.size() == 2 && lone == LoneOption::kListKeys;
  if (arguments.size() != 1 && !keysOfWord) {
    error = "option " + Echoed(arguments[at]) + " stands alone on the command line";
    return false;
  }
  options.lone.option = lone;
  if (keysOfWord) options.lone.keysContaining = arguments[1];
  return true;
}

// --press and --program go with the tool's command check, on the
// keyboard-LED road.
bool CheckPressing(const SimOptions& options, std::string& error) {
  if ((options.pressing || options.program) && !IsCheckCommand(options.toolArguments)) {
    error = "--press and --program go with morvane's command check: morvane-sim --press 0 check PAIRS";
    return false;
  }
  if (options.pressing && !options.devices.devices.empty()) {
    error = "--press presses the key device of the keyboard-LED road: leave out --device";
    return false;
  }
  return true;
}

}  // namespace

std::optional<int> ParseSimNumber(const std::string& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int base = 10;
  // The prefix counts only if something follows the 0, so "0" stays decimal. A leading zero alone
  // does not change the base: "010" is ten.
  if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches the empty text, "-" and "0x", which have no digits left to read.
  if (i == text.size()) return std::nullopt;
  // Gathered as a negative number so that the most negative int fits too.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base - digit;
    // Checking after each digit keeps the 64-bit value from overflowing however long the text is.
    // "-2147483648" just passes here; without its sign it is refused below, being one above the
    // largest int.
    if (value < int64_t{kIntMin}) return std::nullopt;
  }
  if (!negative) {
    if (-value > int64_t{kIntMax}) return std::nullopt;
    return static_cast<int>(-value);
  }
  return static_cast<int>(value);
}

bool ParseSimOptions(const std::vector<std::string>& arguments, SimOptions& options, std::string& error) {
  size_t i = 0;
  while (i < arguments.size()) {
    const std::string& name = arguments[i];
    if (name == "--") {
      ++i;
      break;
    }
    if (name.rfind("--", 0) != 0 && name != "-h") break;
    if (name == "--show") {
      options.show = true;
      ++i;
      continue;
    }
    // The simulated host reaches no keyboard: --keyboards is morvane's alone.
    const LoneOption lone = LoneOptionOf(name);
    if (lone != LoneOption::kNone && lone != LoneOption::kListKeyboards) {
      return ReadLone(lone, i, arguments, options, error);
    }
    const OptionReader* reader = nullptr;
    for (const OptionReader& candidate : kReaders) {
      if (name == candidate.name) reader = &candidate;
    }
    if (reader == nullptr) {
      error = "unknown option " + Echoed(name);
      return false;
    }
    if (i + 1 == arguments.size()) {
      error = "option " + Echoed(name) + " needs a value";
      return false;
    }
    const std::string& value = arguments[i + 1];
    const std::string why = reader->read(value, options);
    if (!why.empty()) {
      error = "bad value ";
      error += Echoed(value);
      error += " for ";
      error += name;
      error += ": ";
      error += why;
      return false;
    }
    i += 2;
  }
  // The tool asks the library about every device the count names: a count
  // far beyond the devices attached would only make the run long.
  const int most = static_cast<int>(options.devices.devices.size()) + kCountMargin;
  if (options.devices.countOverride && *options.devices.countOverride > most) {
    error = "bad value '" + std::to_string(*options.devices.countOverride) + "' for --count: at most " +
            std::to_string(most) + " (the devices attached and " + std::to_string(kCountMargin) + " more)";
    return false;
  }
  options.toolArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return CheckPressing(options, error);
}

std::vector<std::string> ProgramArguments(const SimOptions& options) {
  if (options.program) return *options.program;
  if (!IsCheckCommand(options.toolArguments)) return {};
  return PairArguments({options.toolArguments.begin() + 1, options.toolArguments.end()});
}

}  // namespace morvane
