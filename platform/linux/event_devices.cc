#include "platform/linux/event_devices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ledlink/lock.h"
#include "platform/linux/directory_scan.h"
#include "platform/linux/evdev_lock_watch.h"
#include "platform/linux/keyboard_survey.h"
#include "platform/linux/small_files.h"

namespace morvane {

std::vector<int> EventNumbers(const std::string& directory, int& error) {
  std::vector<int> numbers;
  error = ScanDirectory(directory, [&numbers](const char* name) {
    if (std::strncmp(name, "event", 5) != 0 || name[5] == '\0') return;
    char* end = nullptr;
    const long number = std::strtol(name + 5, &end, 10);
    if (*end != '\0' || number < 0 || number > 1000000) return;
    numbers.push_back(static_cast<int>(number));
  });
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::optional<bool> HasLockLedsBySysfs(const std::string& classes, int number) {
  const std::optional<std::string> text =
      ReadSmallFile(classes + "/event" + std::to_string(number) + "/device/capabilities/led");
  const std::optional<uint64_t> bits = text ? LowestCapabilityWord(*text) : std::nullopt;
  if (!bits) return std::nullopt;
  return HasAllLockLeds(*bits);
}

bool HasLockLeds(const libevdev* device) {
  return std::ranges::all_of(kAllLocks,
                             [device](Lock lock) { return libevdev_has_event_code(device, EV_LED, LedOf(lock)) != 0; });
}

}  // namespace morvane
