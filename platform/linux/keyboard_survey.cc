#include "platform/linux/keyboard_survey.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/echoed_text.h"
#include "ledlink/lock.h"
#include "platform/linux/directory_scan.h"
#include "platform/linux/lock_lights.h"
#include "platform/linux/small_files.h"

namespace morvane {
namespace {

// N of PREFIX followed by digits only; nothing otherwise.
std::optional<int> NumberAfter(const std::string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (text.compare(0, length, prefix) != 0 || text.size() == length || text.size() > length + 7) return std::nullopt;
  if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(length), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<int>(std::strtol(text.c_str() + length, nullptr, 10));
}

// The numbers of the entries named PREFIXN of a directory, ascending; at
// most a few thousand, so that a directory someone filled cannot flood the
// run.
std::vector<int> NumberedEntries(const std::string& directory, const char* prefix) {
  std::vector<int> numbers;
  ScanDirectory(directory, [&numbers, prefix](const char* name) {
    if (numbers.size() >= 4096) return;
    if (const std::optional<int> number = NumberAfter(name, prefix)) numbers.push_back(*number);
  });
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The links under devices/by-id and devices/by-path that lead to eventN.
std::vector<std::string> StablePaths(const std::string& devices, const std::string& event) {
  std::vector<std::string> paths;
  for (const char* folder : {"by-id", "by-path"}) {
    const std::string directory = devices + "/" + folder;
    std::vector<std::string> names;
    ScanDirectory(directory, [&names](const char* name) {
      if (names.size() < 4096) names.emplace_back(name);
    });
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string link = directory;
      link += "/" + name;
      char target[4096];
      const ssize_t length = readlink(link.c_str(), target, sizeof target);
      if (length <= 0 || static_cast<size_t>(length) >= sizeof target) continue;
      const std::string text(target, static_cast<size_t>(length));
      // A link's name is shown as it is listed: no control bytes from it.
      if (text.substr(text.rfind('/') + 1) == event) paths.push_back(PrintableText(link));
    }
  }
  return paths;
}

// Whether the file opens for reading and writing, as a host would open it;
// it is closed again at once and nothing is written.
bool OpensForWriting(const std::string& path) {
  const FileDescriptor file(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return file.get() >= 0;
}

bool LightsWritable(const std::string& leds, int input) {
  return std::all_of(kAllLocks.begin(), kAllLocks.end(), [&](Lock lock) {
    const std::string light = leds + "/input" + std::to_string(input) + "::" + LightName(lock);
    return OpensForWriting(light + "/brightness") && OpensForWriting(light + "/trigger");
  });
}

constexpr uint64_t kLockLedBits = (uint64_t{1} << LED_NUML) | (uint64_t{1} << LED_CAPSL) | (uint64_t{1} << LED_SCROLLL);

}  // namespace

std::optional<uint64_t> LowestCapabilityWord(const std::string& text) {
  const size_t end = text.find_last_not_of(" \n");
  if (end == std::string::npos) return std::nullopt;
  const size_t space = text.rfind(' ', end);
  const std::string word = text.substr(space == std::string::npos ? 0 : space + 1, end + 1 - (space + 1));
  if (word.empty() || word.size() > 16 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  return std::strtoull(word.c_str(), nullptr, 16);
}

bool HasAllLockLeds(uint64_t bits) { return (bits & kLockLedBits) == kLockLedBits; }

std::vector<ListedKeyboard> SurveyKeyboards(const KeyboardSurveyPaths& paths) {
  std::vector<ListedKeyboard> keyboards;
  for (const int number : NumberedEntries(paths.inputs, "input")) {
    const std::string input = "input" + std::to_string(number);
    const std::string directory = paths.inputs + "/" + input;
    const std::optional<std::string> leds = ReadSmallFile(directory + "/capabilities/led");
    const std::optional<uint64_t> bits = leds ? LowestCapabilityWord(*leds) : std::nullopt;
    if (!bits || (*bits & kLockLedBits) == 0) continue;
    ListedKeyboard keyboard;
    keyboard.input = input;
    keyboard.name = ShownDeviceName(ReadSmallFile(directory + "/name").value_or(""));
    keyboard.hasLockLights = HasAllLockLeds(*bits);
    const std::vector<int> events = NumberedEntries(directory, "event");
    if (!events.empty()) {
      const std::string event = "event" + std::to_string(events.front());
      keyboard.eventDevice = paths.devices + "/" + event;
      keyboard.stablePaths = StablePaths(paths.devices, event);
    }
    if (keyboard.hasLockLights) {
      if (paths.evdevHost && !keyboard.eventDevice.empty() && OpensForWriting(keyboard.eventDevice)) {
        keyboard.right = SignalRight::kEvdev;
      } else if (LightsWritable(paths.leds, number)) {
        keyboard.right = SignalRight::kLedClass;
      }
    }
    keyboards.push_back(std::move(keyboard));
  }
  return keyboards;
}

std::vector<ListedKeyboard> ChooseKeyboards(const std::vector<std::string>& words, const KeyboardSurveyPaths& paths) {
  return MatchingKeyboards(SurveyKeyboards(paths), words);
}

ListedKeyboard ListedEventDevice(const std::string& eventDevice, const std::string& name,
                                 const std::vector<ListedKeyboard>& surveyed) {
  const auto found = std::find_if(surveyed.begin(), surveyed.end(),
                                  [&eventDevice](const ListedKeyboard& k) { return k.eventDevice == eventDevice; });
  ListedKeyboard listed = found != surveyed.end() ? *found : ListedKeyboard{};
  listed.name = name;
  listed.eventDevice = eventDevice;
  return listed;
}

bool AmongKeyboards(const std::vector<ListedKeyboard>& keyboards, int input) {
  return std::any_of(keyboards.begin(), keyboards.end(),
                     [input](const ListedKeyboard& keyboard) { return InputNumber(keyboard) == input; });
}

std::string NoneChosen(const std::vector<std::string>& words, const char* devices) {
  return std::string("no keyboard with ") + devices + " has " + EchoedWords(words) +
         " in its name or path (morvane keyboards lists them)";
}

std::optional<int> InputNumber(const ListedKeyboard& keyboard) { return NumberAfter(keyboard.input, "input"); }

std::optional<int> EventNumber(const ListedKeyboard& keyboard) {
  const size_t slash = keyboard.eventDevice.rfind('/');
  return NumberAfter(keyboard.eventDevice.substr(slash == std::string::npos ? 0 : slash + 1), "event");
}

}  // namespace morvane
