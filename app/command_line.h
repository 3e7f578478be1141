// Reads the command line into a KeyConfig.
//
// The arguments form pairs: a number, then a flag string. The number goes
// into the code of the current entry; the flag string's letters set the
// entry's modifier bits, its repeat bit, the debug flag, or (value letters
// b, t, T, x) turn the pair into a setting instead of an entry.
#ifndef MORVANE_APP_COMMAND_LINE_H_
#define MORVANE_APP_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

#include "app/lone_options.h"
#include "base/console.h"
#include "base/key_config.h"
#include "base/modifier_letters.h"

namespace morvane {

// What arguments (without the program name) ask for: --help or -h,
// --version, --keys, --keyboards, or the same word without its dashes (help,
// version, keys, keyboards, in any case: alone, these words were never a
// valid command line),
// alone; --keys or keys followed by one WORD. kNone for anything else: an
// option among other arguments, and everything after a leading --.
LoneCommand ReadLoneCommand(const std::vector<std::string>& arguments);

// Whether arguments (without the program name) ask for the check of a
// programmed key device: the word check, in any case, first (alone, or
// before pairs: never a valid command line before). The pairs to check
// against are the arguments after it (PairArguments of them).
bool IsCheckCommand(const std::vector<std::string>& arguments);

// The command that checks a device programmed with the pairs arguments
// (as PairArguments gave them) through the keyboards chosen by the
// --keyboard words (none: every keyboard), as a person types it in a POSIX
// shell: "morvane check a n 0 n", each argument that the shell would split
// or expand in single quotes.
std::string CheckCommandFor(const std::vector<std::string>& keyboards, const std::vector<std::string>& arguments);

// Takes the leading `--keyboard WORD` options (repeatable) off the front of
// arguments and adds their words to words. Returns false after printing the
// usage text with the reason when a --keyboard has no WORD or an empty one.
bool TakeKeyboardWords(std::vector<std::string>& arguments, std::vector<std::string>& words, Console& console);

// The arguments that hold the pairs: all of them, or those after a leading
// -- (which lets a pair begin with a word such as help).
std::vector<std::string> PairArguments(const std::vector<std::string>& arguments);

// How the parser read one pair, for the lines that say where the device gets
// something other than typed (app/led_preview.h).
struct PairReading {
  size_t argument = 0;      // the pair's number is arguments[argument]
  bool keyName = false;     // given as a key name
  int32_t value = 0;        // the number read
  size_t numberLength = 0;  // the bytes of arguments[argument] it took: the rest was ignored
  bool hasFlags = false;    // arguments[argument + 1] is its flag string
  size_t flagsTaken = 0;    // the flag string's bytes read, up to the first outside 0x21 to 0x7F
  int entry = 0;            // the index it was read at
  // Each value letter met, with the entry whose code it took (below 0:
  // none) and that value.
  struct Setting {
    char letter = 0;
    int entry = 0;
    int32_t value = 0;
  };
  std::vector<Setting> settings;
  // The bytes read that did nothing, n aside (the way to write a pair
  // without modifiers): letters without a meaning, digits, and letters that
  // would act on an entry below 0.
  std::string idle;
};

struct CommandLineReading {
  std::vector<PairReading> pairs;
  // The arguments from here on were not read: the table was full.
  size_t firstUnread = 0;
};

// REQUIRES: arguments holds at least one argument (the program name is not
// among them) and config holds the defaults.
// A number position takes a number or, when the argument begins with a
// letter, a key name (base/hid_keys.h), which stands for its code exactly.
// Returns true when every number read was well formed; then every entry from
// entryCount on holds its default (code 0, modifier 0; entry 8's code 255),
// whatever value pairs were read into it. Otherwise prints the usage text
// with the reason ("illegal key code 1"; an unknown key name, with the
// closest one; an option among other arguments; a key name taken as a
// bounce, step or stack-clear time) and returns false at once; config then
// holds what was read up to that point, debug included. A command line
// with entries whose step time is above MaxLedStepMs of its form or below
// kSmallestLedStepMs (ledlink/led_message.h) is refused the same way, once
// it is read whole.
// With reading, also records there how each pair was read.
bool ParseCommandLine(const std::vector<std::string>& arguments, KeyConfig& config, Console& console,
                      CommandLineReading* reading = nullptr);

// Writes message and the usage text to standard error.
void PrintUsage(const char* message, Console& console);

// morvane --help: how to write a command line, on standard output. For
// Windows the examples are as typed in PowerShell and cmd, and the help
// points to the README.txt beside morvane.exe instead of the manual page.
void PrintHelp(Console& console, bool forWindows = false);

// The line bare morvane writes on a terminal's standard error.
inline constexpr const char* kShortUsage = "usage: morvane CODE FLAGS [CODE FLAGS]... (morvane --help for more)\n";

// What a value letter (b, x, or any other: the step time) sets, in words:
// "a bounce time", "a stack-clear time", "a step time".
const char* ValueLetterSetting(char letter);

// Reads a number the way sscanf's "%d" does: optional leading white space,
// an optional sign, one or more digits; the rest of the text is ignored.
// Returns nothing when there are no digits or the number does not fit in
// 32 signed bits. With length, also says how many bytes of text the number
// took (blanks, sign and digits).
std::optional<int32_t> ReadNumber(const std::string& text, size_t* length = nullptr);

}  // namespace morvane

#endif  // MORVANE_APP_COMMAND_LINE_H_
