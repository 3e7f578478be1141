#include "platform/linux/lock_lights.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/linux/directory_scan.h"
#include "platform/linux/led_triggers.h"

namespace morvane {

const char* LightName(Lock lock) {
  switch (lock) {
    case Lock::kCaps:
      return "capslock";
    case Lock::kNum:
      return "numlock";
    case Lock::kScroll:
      return "scrolllock";
  }
  return "";
}

std::optional<std::pair<int, Lock>> ParseLightName(std::string_view name) {
  constexpr std::string_view kInput = "input";
  constexpr size_t kMaxDigits = 7;
  if (!name.starts_with(kInput)) return std::nullopt;
  name.remove_prefix(kInput.size());
  size_t digits = 0;
  int number = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
    number = number * 10 + (name[digits] - '0');
    if (++digits > kMaxDigits) return std::nullopt;
  }
  if (digits == 0 || (digits > 1 && name[0] == '0')) return std::nullopt;
  name.remove_prefix(digits);
  if (!name.starts_with("::")) return std::nullopt;
  name.remove_prefix(2);
  for (const Lock lock : kAllLocks) {
    if (name == LightName(lock)) return std::make_pair(number, lock);
  }
  return std::nullopt;
}

std::vector<int> KeyboardNumbers(const std::string& directory, int& error) {
  std::vector<int> numbers;
  std::map<int, unsigned> lights;
  error = ScanDirectory(directory, [&lights](const char* name) {
    if (const auto light = ParseLightName(name)) lights[light->first] |= 1u << IndexOf(light->second);
  });
  for (const auto& [number, found] : lights) {
    if (found == (1u << kLockCount) - 1) numbers.push_back(number);
  }
  return numbers;
}

bool OpenKeyboard(const std::string& leds, int number, Keyboard& keyboard, std::vector<OpenFailure>& failures) {
  std::vector<OpenFailure> missed;
  for (const Lock lock : kAllLocks) {
    Light& light = keyboard[IndexOf(lock)];
    light.name = "input" + std::to_string(number) + "::" + LightName(lock);
    light.directory = leds + "/" + light.name;
    const std::string brightness = light.directory + "/brightness";
    light.brightness = FileDescriptor(open(brightness.c_str(), O_RDWR | O_CLOEXEC));
    if (light.brightness.get() < 0) {
      const int error = errno;
      if (DeviceVanished(error)) return false;
      missed.push_back({brightness, error});
      continue;
    }
    // Without the trigger the keyboard would stop following the console's
    // locks after the signal.
    const std::string triggerPath = light.directory + "/trigger";
    const FileDescriptor trigger(open(triggerPath.c_str(), O_RDWR | O_CLOEXEC));
    if (trigger.get() < 0) {
      const int error = errno;
      if (DeviceVanished(error)) return false;
      missed.push_back({triggerPath, error});
      continue;
    }
    const std::optional<std::string> text = ReadSmallText(trigger.get());
    if (text) light.trigger = AttachedTrigger(*text);
  }
  failures.insert(failures.end(), missed.begin(), missed.end());
  return true;
}

std::string DescribeLightFailures(const std::vector<OpenFailure>& failures) {
  std::string reason =
      DescribeFailures("cannot write the keyboard lock lights ", failures,
                       "; join the group morvane (installed with the morvane package's udev rule) and log in again");
  return reason;
}

std::optional<bool> ReadLevel(int fd) {
  char text[32] = {};
  ssize_t got = -1;
  do {
    got = pread(fd, text, sizeof text - 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0 || text[0] < '0' || text[0] > '9') return std::nullopt;
  return std::strtoul(text, nullptr, 10) != 0;
}

int WriteLevel(BrightnessWriter writer, int fd, bool on) {
  const char digit = on ? '1' : '0';
  ssize_t written = -1;
  do {
    written = writer(fd, &digit, 1, 0);
  } while (written < 0 && errno == EINTR);
  if (written == 1) return 0;
  return written < 0 ? errno : EIO;
}

}  // namespace morvane
