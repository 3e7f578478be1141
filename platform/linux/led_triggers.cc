#include "platform/linux/led_triggers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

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

void AttachTrigger(const std::string& directory, const std::string& trigger) {
  const std::string path = directory + "/trigger";
  const std::optional<std::string> text = ReadSmallFile(path);
  if (text && AttachedTrigger(*text) == trigger) return;
  // Written as a shell's `echo kbd-capslock > trigger` would.
  const FileDescriptor writer(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (writer.get() < 0) return;
  ssize_t written = -1;
  do {
    written = write(writer.get(), trigger.data(), trigger.size());
  } while (written < 0 && errno == EINTR);
}

void PutBackRecorded(const std::string& leds, const RecordedTrigger& recorded) {
  const std::string light = leds + "/" + recorded.light;
  const std::optional<std::string> choices = ReadSmallFile(light + "/trigger");
  if (!choices || AttachedTrigger(*choices) != "none") return;
  const std::vector<std::string> names = TriggerNames(*choices);
  if (std::ranges::find(names, recorded.trigger) == names.end()) return;
  AttachTrigger(light, recorded.trigger);
}

}  // namespace morvane
