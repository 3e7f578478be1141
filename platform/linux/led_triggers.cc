#include "platform/linux/led_triggers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/linux/lock_lights.h"
#include "platform/linux/small_files.h"

namespace morvane {

std::string AttachedTrigger(const std::string& triggerText) {
  const size_t open = triggerText.find('[');
  if (open == std::string::npos) return "";
  const size_t close = triggerText.find(']', open);
  if (close == std::string::npos) return "";
  return triggerText.substr(open + 1, close - open - 1);
}

std::vector<std::string> TriggerNames(const std::string& triggerText) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < triggerText.size()) {
    const size_t end = triggerText.find_first_of(" \n", at);
    std::string word = triggerText.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (word.size() > 2 && word.front() == '[' && word.back() == ']') word = word.substr(1, word.size() - 2);
    if (!word.empty()) names.push_back(word);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return names;
}

bool PlainTriggerName(const std::string& word) {
  if (word.empty() || word.size() > 64) return false;
  return std::ranges::all_of(word, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
  });
}

const RecordKind& LedTriggerRecords() {
  static const RecordKind kind{
      "led-triggers",
      [](const RecordedSetting& line) { return ParseLightName(line.place) && PlainTriggerName(line.value); }, false};
  return kind;
}

int AttachTrigger(const std::string& directory, const std::string& trigger) {
  const std::string path = directory + "/trigger";
  const std::optional<std::string> text = ReadSmallFile(path);
  if (text && AttachedTrigger(*text) == trigger) return 0;
  // Written as a shell's `echo kbd-capslock > trigger` would.
  const FileDescriptor writer(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (writer.get() < 0) return errno;
  ssize_t written = -1;
  do {
    written = write(writer.get(), trigger.data(), trigger.size());
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(trigger.size())) return 0;
  return written < 0 ? errno : EIO;
}

std::string PutBackRecorded(const std::string& leds, const RecordedSetting& recorded) {
  const std::string light = leds + "/" + recorded.place;
  const std::optional<std::string> choices = ReadSmallFile(light + "/trigger");
  if (!choices || AttachedTrigger(*choices) != "none") return "";
  const std::vector<std::string> names = TriggerNames(*choices);
  if (std::ranges::find(names, recorded.value) == names.end()) return "";
  const int error = AttachTrigger(light, recorded.value);
  if (error == 0) return "";
  return recorded.place + " without its trigger " + recorded.value + " (" + std::strerror(error) + ")";
}

}  // namespace morvane
