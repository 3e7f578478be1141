#include "platform/linux/event_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ledlink/lock.h"
#include "platform/linux/directory_scan.h"
#include "platform/linux/evdev_lock_watch.h"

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
  // Hexadecimal words, the lowest last.
  const std::string path = classes + "/event" + std::to_string(number) + "/device/capabilities/led";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return std::nullopt;
  char text[256] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  const char* last = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ' && p[1] != '\0' && p[1] != '\n') last = p + 1;
  }
  char* end = nullptr;
  const unsigned long long bits = std::strtoull(last, &end, 16);
  if (end == last) return std::nullopt;
  return std::ranges::all_of(kAllLocks, [bits](Lock lock) { return (bits & (1ull << LedOf(lock))) != 0; });
}

bool HasLockLeds(const libevdev* device) {
  return std::ranges::all_of(kAllLocks,
                             [device](Lock lock) { return libevdev_has_event_code(device, EV_LED, LedOf(lock)) != 0; });
}

}  // namespace morvane
