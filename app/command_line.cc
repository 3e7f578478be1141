#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/echoed_text.h"
#include "base/hid_keys.h"
#include "base/shell_word.h"
#include "ledlink/led_message.h"

namespace morvane {
namespace {

// White space as the C locale's isspace sees it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr const char* kKeyboardOption = "--keyboard";

// -x or --x with a letter x: an option, never a number (-1 stays a number).
bool LooksLikeOption(const std::string& text) {
  if (text.size() >= 2 && text[0] == '-' && IsLetter(text[1])) return true;
  return text.size() >= 3 && text[0] == '-' && text[1] == '-' && IsLetter(text[2]);
}

// The key name of each entry read from one (null: a number), for the value
// letters that must refuse it.
using EntryNames = std::array<const std::string*, kMaxEntries>;

// A flag string ends at its first byte outside 0x21 to 0x7F: the end, a
// blank, a control character or any byte from 0x80 up.
bool IsFlagByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x21 && byte <= 0x7F;
}

// The modifier letters, from bit 0 up.
int32_t ModifierBitOf(char letter) {
  for (int bit = 0; bit < 8; ++bit) {
    if (kModifierLetters[bit] == letter) return int32_t{1} << bit;
  }
  return 0;
}

// Applies one flag string to the entry at index (which the value letters
// lower). An index below 0 names no entry: letters that would act on it do
// nothing, and value letters lower it no further, so the next pair is read
// at index 0. A value letter that would take the code of an entry given as a
// key name stops there: the result is that letter, else 0.
char ApplyFlags(const std::string& flags, int& index, KeyConfig& config, const EntryNames& names, PairReading& pair) {
  for (const char letter : flags) {
    if (!IsFlagByte(letter)) return 0;
    ++pair.flagsTaken;
    if (letter == 'd' || letter == 'D') {
      config.debug = true;
      continue;
    }
    if (index < 0) {
      pair.idle += letter;
      continue;
    }
    KeyEntry& entry = config.entries[static_cast<size_t>(index)];
    const bool valueLetter = letter == 'b' || letter == 't' || letter == 'T' || letter == 'x';
    if (valueLetter && names[static_cast<size_t>(index)] != nullptr) return letter;
    if (valueLetter) pair.settings.push_back({letter, index, entry.code});
    switch (letter) {
      case 'r':
      case 'R':
        config.repeatMask |= int32_t{1} << (index / 2);
        break;
      case 'b':
        config.bounceMs = entry.code;
        --index;
        break;
      case 't':
      case 'T':
        config.ledStepMs = entry.code;
        --index;
        break;
      case 'x':
        config.stackClearSec = entry.code;
        config.stackClearSet = true;
        --index;
        break;
      default: {
        const int32_t bit = ModifierBitOf(letter);
        if (bit == 0 && letter != 'n') pair.idle += letter;
        entry.modifier |= bit;
        break;
      }
    }
  }
  return 0;
}

// Reads the argument in a number position: a number, or a key name when it
// begins with a letter. Prints the usage text with the reason and returns
// nothing when it is neither.
std::optional<int32_t> ReadCode(const std::string& text, Console& console) {
  if (const std::optional<int32_t> number = ReadNumber(text)) return number;
  if (LooksLikeOption(text)) {
    const std::string message = LoneOptionOf(text) != LoneOption::kNone
                                    ? text + " stands alone on the command line: morvane " + text
                                    : "unknown option " + Echoed(text) + " (morvane --help lists the options)";
    PrintUsage(message.c_str(), console);
    return std::nullopt;
  }
  if (text.empty() || !IsLetter(text[0])) {
    PrintUsage("illegal key code 1", console);
    return std::nullopt;
  }
  if (const std::optional<int32_t> code = KeyCodeOfName(text)) return code;
  std::string message = "unknown key name " + Echoed(text);
  if (const std::optional<std::string> closest = ClosestKeyName(text)) message += "; did you mean '" + *closest + "'?";
  message += " (morvane --keys lists every name)";
  PrintUsage(message.c_str(), console);
  return std::nullopt;
}

}  // namespace

LoneCommand ReadLoneCommand(const std::vector<std::string>& arguments) {
  LoneCommand command;
  if (arguments.empty() || arguments.size() > 2) return command;
  LoneOption option = LoneOptionOf(arguments[0]);
  if (option == LoneOption::kNone) option = LoneOptionOfWord(arguments[0]);
  if (arguments.size() == 2) {
    // Only the key list takes a word: the names that hold it (an empty word:
    // every name, as every name holds it).
    if (option != LoneOption::kListKeys) return command;
    command.keysContaining = arguments[1];
  }
  command.option = option;
  return command;
}

bool IsCheckCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  constexpr std::string_view kCheck = "check";
  const std::string& word = arguments[0];
  return std::equal(word.begin(), word.end(), kCheck.begin(), kCheck.end(),
                    [](char typed, char letter) { return (typed | 0x20) == letter; });
}

namespace {

// Appends a blank and the word as a POSIX shell takes it back: in single
// quotes when the shell would split or expand it.
void AppendShellWord(std::string& command, const std::string& word) {
  command += ' ';
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_+-.,/:=@%") == std::string::npos;
  if (plain) {
    command += word;
    return;
  }
  command += SingleQuoted(word);
}

}  // namespace

std::string CheckCommandFor(const std::vector<std::string>& keyboards, const std::vector<std::string>& arguments) {
  std::string command = "morvane";
  for (const std::string& keyboard : keyboards) {
    AppendShellWord(command, kKeyboardOption);
    AppendShellWord(command, keyboard);
  }
  AppendShellWord(command, "check");
  for (const std::string& argument : arguments) AppendShellWord(command, argument);
  return command;
}

bool TakeKeyboardWords(std::vector<std::string>& arguments, std::vector<std::string>& words, Console& console) {
  size_t taken = 0;
  while (taken < arguments.size() && arguments[taken] == kKeyboardOption) {
    if (taken + 1 == arguments.size() || arguments[taken + 1].empty()) {
      PrintUsage("--keyboard needs a WORD, a part of a keyboard's name or path (morvane keyboards lists them)",
                 console);
      return false;
    }
    words.push_back(arguments[taken + 1]);
    taken += 2;
  }
  arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
  return true;
}

std::vector<std::string> PairArguments(const std::vector<std::string>& arguments) {
  if (!arguments.empty() && arguments[0] == "--") return {arguments.begin() + 1, arguments.end()};
  return arguments;
}

const char* ValueLetterSetting(char letter) {
  switch (letter) {
    case 'b':
      return "a bounce time";
    case 'x':
      return "a stack-clear time";
    default:
      return "a step time";
  }
}

std::optional<int32_t> ReadNumber(const std::string& text, size_t* length) {
  size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= text.size() || !IsDigit(text[pos])) return std::nullopt;
  // Accumulate the magnitude; anything beyond 2^31 is out of range either way.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  if (length != nullptr) *length = pos;
  return static_cast<int32_t>(value);
}

namespace {

// Reads the pair that begins at arguments[next] into the entry at index and
// records it in read; next and index move past it. Prints the usage text
// with the reason and returns false when an argument is refused.
bool ReadPair(const std::vector<std::string>& arguments, size_t& next, int& index, KeyConfig& config, EntryNames& names,
              CommandLineReading& read, Console& console) {
  KeyEntry& entry = config.entries[static_cast<size_t>(index)];
  entry = KeyEntry{};
  PairReading& pair = read.pairs.emplace_back();
  pair.argument = next;
  pair.entry = index;
  const std::string& text = arguments[next++];
  const std::optional<int32_t> code = ReadCode(text, console);
  if (!code) return false;
  entry.code = *code;
  pair.value = *code;
  size_t numberLength = 0;
  pair.keyName = !ReadNumber(text, &numberLength).has_value();
  pair.numberLength = pair.keyName ? text.size() : numberLength;
  names[static_cast<size_t>(index)] = pair.keyName ? &text : nullptr;
  if (next == arguments.size()) return true;
  pair.hasFlags = true;
  const std::string& flags = arguments[next++];
  const char refused = ApplyFlags(flags, index, config, names, pair);
  if (refused == 0) return true;
  std::string message = std::string(ValueLetterSetting(refused)) + " needs a number, not the key name " +
                        Echoed(*names[static_cast<size_t>(index)]);
  // Among other letters, the value letter is easily missed: "a shift".
  if (flags.size() > 1 && index == pair.entry) {
    message += ": the '";
    message += refused;
    std::string pairText = text;
    pairText.append(" ").append(flags);
    message.append("' in ").append(Echoed(flags)).append(" makes ").append(Echoed(pairText));
    message += " a setting";
  }
  PrintUsage(message.c_str(), console);
  return false;
}

// A step time the signal cannot keep in any useful time, or faster than a
// keyboard was shown to carry, is refused before anything is sent, whichever
// way the run then takes. Prints the usage text with the reason and returns
// false then.
bool StepTimeFits(const KeyConfig& config, Console& console) {
  if (config.entryCount == 0) return true;
  if (config.ledStepMs < kSmallestLedStepMs) {
    const std::string message = "a step time of " + std::to_string(config.ledStepMs) +
                                " ms is faster than a keyboard was shown to carry; the smallest step time is " +
                                std::to_string(kSmallestLedStepMs) + " ms";
    PrintUsage(message.c_str(), console);
    return false;
  }
  const int length = LedMessageLengthOf(config.entryCount);
  if (config.ledStepMs <= MaxLedStepMs(length)) return true;
  const std::string message = "a step time of " + std::to_string(config.ledStepMs) + " ms makes the " +
                              std::to_string(length) + "-byte signal last over an hour; the largest step time " +
                              "for it is " + std::to_string(MaxLedStepMs(length)) + " ms";
  PrintUsage(message.c_str(), console);
  return false;
}

// A value pair's number, and an entry that a second value letter took back,
// stay in the slots from entryCount on. Every way of sending sends those
// slots, so they go back to their defaults: a bounce time must never become
// a key.
void ResetSlotsPastTheEntries(KeyConfig& config) {
  const KeyConfig defaults;
  for (int slot = config.entryCount; slot < kMaxEntries; ++slot) {
    config.entries[static_cast<size_t>(slot)] = defaults.entries[static_cast<size_t>(slot)];
  }
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, KeyConfig& config, Console& console,
                      CommandLineReading* reading) {
  int index = 0;
  size_t next = 0;
  EntryNames names{};
  CommandLineReading unused;
  CommandLineReading& read = reading != nullptr ? *reading : unused;
  read = CommandLineReading{};
  // Arguments past a full table are ignored without a message.
  while (next < arguments.size() && index < kMaxEntries) {
    if (!ReadPair(arguments, next, index, config, names, read, console)) return false;
    ++index;
  }
  read.firstUnread = next;
  config.entryCount = index;
  if (!StepTimeFits(config, console)) return false;
  ResetSlotsPastTheEntries(config);
  return true;
}

void PrintHelp(Console& console, bool forWindows) {
  // Windows has no --keyboard: its host reaches every keyboard at once.
  if (forWindows) {
    PrintOut(console, "usage: morvane [--] CODE FLAGS [CODE FLAGS]...\n");
  } else {
    PrintOut(console, "usage: morvane [--keyboard WORD]... [--] CODE FLAGS [CODE FLAGS]...\n");
  }
  static constexpr const char* kLines[] = {
      "       morvane check [CODE FLAGS]...",
      "       morvane --help | --version | --keys [WORD]   (also without the dashes)",
      "",
      "Programs the key mapping of a USB key device. Each CODE FLAGS pair is one",
      "key report: the first two pairs are sent when contact 0 closes and opens,",
      "the next two for contact 1, and so on up to contact 23.",
      "",
      "CODE is a HID key code in decimal (0 sends nothing) or a key name such as",
      "a, digit1, enter, esc, f13, kp1 or KEY_ENTER; morvane --keys lists every",
      "name. The argument after a CODE is always its FLAGS; the last CODE needs",
      "none. Numbers are read as decimal: 0x1A reads 0, 50t reads 50.",
      "",
      "FLAGS, letter by letter (case matters):",
      "  c s a g    left Ctrl, Shift, Alt, GUI",
      "  C S A G    right Ctrl, Shift, Alt, GUI",
      "  n          no modifier (so does any letter without a meaning)",
      "  r R        the contact's key repeats while the contact is closed",
      "  d D        print debug information",
      "",
      "Value pairs: with b, x, t or T the pair's number is a setting, not a key:",
      "  N b        bounce time in ms (not given: the keyboard-LED road sends 10)",
      "  N x        stack-clear time in s (not sent through the keyboard LEDs)",
      "  N t, N T   step time of the keyboard-LED signal in ms (default 100)",
      "",
      "morvane check with the same pairs asks for each contact in turn and shows",
      "what it sends as it closes and opens, whether it repeats, and what differs",
      "from the pairs: status 0 when all match, 1 otherwise or after 60 s without",
      "a key, 130 on Ctrl+C. Alone it shows each press. It changes no light.",
      "",
  };
  for (const char* line : kLines) PrintOut(console, "%s\n", line);
  if (!forWindows) {
    PrintOut(console,
             "--keyboard WORD signals only the keyboards whose name or path holds WORD\n"
             "(Linux; morvane keyboards lists them, morvane check names the key device):\n"
             "the other keyboards' lights are left alone.\n\n");
  }
  static constexpr struct {
    const char* arguments;
    const char* meaning;
  } kExamples[] = {
      {"a s 0 n", "Shift+A on contact 0, nothing on release"},
      {"f13 n 0 n esc A 0", "F13 on contact 0, right Alt+Esc on contact 1"},
      {"a s 0 n b rc 0 n 30 b", "Shift+A, then Ctrl+B repeating; bounce 30 ms"},
  };
  if (forWindows) {
    // Windows has no manual pages, and PowerShell runs a program of the
    // current folder only by its path; cmd takes that as well.
    PrintOut(console, "Examples (in PowerShell or cmd, in the folder of morvane.exe):\n");
    for (const auto& example : kExamples) {
      PrintOut(console, "  .\\morvane.exe %s\n      %s\n", example.arguments, example.meaning);
    }
    PrintOut(console,
             "\nTry a command line first: .\\morvane-sim.exe --show -- ARGS shows what would\n"
             "reach the device. More in README.txt, beside morvane.exe.\n");
    return;
  }
  PrintOut(console, "Examples:\n");
  for (const auto& example : kExamples) PrintOut(console, "  morvane %-22s %s\n", example.arguments, example.meaning);
  PrintOut(console,
           "\nTry a command line first: morvane-sim --show -- ARGS shows what would reach\n"
           "the device. More in man morvane.\n");
}

void PrintUsage(const char* message, Console& console) {
  PrintErr(console, "%s\nUsage:\n", message);
  PrintErr(console, "Morvane <code1> [sScCaAgGnrbxd] <code2> [sScCaAgG]\n");
  PrintErr(console, "code1 = sended when pressing key\n");
  PrintErr(console, "code2 = sended when releasing key, 0 if none\n");
  PrintErr(console, "s=shift left, c=ctrl left, a=alt left, g=gui left, n=normal\n");
  PrintErr(console, "S=shift right, C=ctrl right, A=alt right, G=gui right\n");
  PrintErr(console, "r=repeat key as long as key is pressed\n");
  PrintErr(console, "sScCaAgG\tsecond key\n");
  PrintErr(console, "b=bounce time in ms in next argument\n");
  PrintErr(console, "x=stack clear time in s in next argument, 0 possible if stacker without clear\n");
  PrintErr(console, "d=print debug info\n");
}

}  // namespace morvane
