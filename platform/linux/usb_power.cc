#include "platform/linux/usb_power.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/echoed_text.h"
#include "platform/linux/directory_scan.h"
#include "platform/linux/lock_lights.h"
#include "platform/linux/small_files.h"

namespace morvane {
namespace {

// A sysfs attribute of a few words (a product string is at most 126 UTF-16
// characters), without the line end.
std::optional<std::string> ReadAttribute(const std::string& path, size_t limit = 512) {
  std::optional<std::string> text = ReadSmallFile(path, limit);
  while (text && !text->empty() && std::isspace(static_cast<unsigned char>(text->back())) != 0) text->pop_back();
  return text;
}

template <typename Number>
std::optional<Number> ReadNumber(const std::string& path) {
  const std::optional<std::string> text = ReadAttribute(path, 32);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text->c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  if constexpr (std::is_unsigned_v<Number>) {
    if (value < 0) return std::nullopt;
  }
  return static_cast<Number>(value);
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A USB device's name: bus, a dash, the port path ("1-1", "3-2.4"). Root
// hubs ("usb1") and interfaces ("1-1:1.0") are not devices of this kind.
bool IsUsbPortName(std::string_view name) {
  if (name.size() > 32) return false;
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == dash) continue;
    if (std::isdigit(static_cast<unsigned char>(c)) == 0 && !(c == '.' && i > dash + 1)) return false;
  }
  return true;
}

std::optional<std::string> RealPath(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The USB device above an LED's directory, within devices.
std::optional<UsbKeyboard> UsbDeviceAbove(const std::string& light, const std::string& devices) {
  std::string directory = light;
  while (true) {
    const size_t slash = directory.rfind('/');
    if (slash == std::string::npos || slash <= devices.size()) return std::nullopt;
    directory.resize(slash);
    const std::string name = directory.substr(directory.rfind('/') + 1);
    if (IsUsbPortName(name) && IsRegularFile(directory + "/busnum") && IsRegularFile(directory + "/power/control")) {
      return UsbKeyboard{directory, name, ShownDeviceName(ReadAttribute(directory + "/product").value_or(""), 64)};
    }
  }
}

}  // namespace

std::vector<UsbKeyboard> FindUsbKeyboards(const UsbPowerPaths& paths) {
  std::vector<std::string> names;
  ScanDirectory(paths.leds, [&names](const char* name) {
    if (ParseLightName(name) && names.size() < 4096) names.emplace_back(name);
  });
  if (paths.onlyInputs) {
    std::erase_if(names, [&paths](const std::string& name) {
      const auto light = ParseLightName(name.c_str());
      return !light ||
             std::find(paths.onlyInputs->begin(), paths.onlyInputs->end(), light->first) == paths.onlyInputs->end();
    });
  }
  std::sort(names.begin(), names.end());
  std::vector<UsbKeyboard> keyboards;
  const std::optional<std::string> devices = RealPath(paths.devices);
  if (!devices) return keyboards;
  for (const std::string& name : names) {
    // The class entry is a link to the LED's directory under devices: the
    // one link sysfs needs followed. One that leads elsewhere is no LED's.
    const std::optional<std::string> light = RealPath(paths.leds + "/" + name);
    if (!light || !light->starts_with(*devices + "/")) continue;
    std::optional<UsbKeyboard> keyboard = UsbDeviceAbove(*light, *devices);
    if (!keyboard) continue;
    const bool known = std::any_of(keyboards.begin(), keyboards.end(),
                                   [&](const UsbKeyboard& k) { return k.directory == keyboard->directory; });
    if (!known) keyboards.push_back(std::move(*keyboard));
  }
  return keyboards;
}

UsbPowerState ReadUsbPower(const std::string& directory) {
  UsbPowerState state;
  const std::string power = directory + "/power/";
  state.control = ReadAttribute(power + "control").value_or("");
  state.autosuspendMs = ReadNumber<int64_t>(power + "autosuspend_delay_ms");
  state.runtimeStatus = ReadAttribute(power + "runtime_status").value_or("");
  state.suspendedMs = ReadNumber<uint64_t>(power + "runtime_suspended_time");
  return state;
}

bool MaySuspend(const UsbPowerState& state) {
  return state.control == "auto" && !(state.autosuspendMs && *state.autosuspendMs < 0);
}

bool Slept(const UsbPowerState& before, const UsbPowerState& now) {
  if (now.runtimeStatus == "suspended" || now.runtimeStatus == "suspending") return true;
  return before.suspendedMs && now.suspendedMs && *now.suspendedMs > *before.suspendedMs;
}

int WriteUsbPowerControl(const std::string& directory, std::string_view value) {
  const int fd = open((directory + "/power/control").c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t wrote = write(fd, value.data(), value.size());
  const int error = wrote == static_cast<ssize_t>(value.size()) ? 0 : (wrote < 0 ? errno : EIO);
  close(fd);
  return error;
}

std::string DescribeUsbKeyboard(const UsbKeyboard& keyboard) {
  return (keyboard.product.empty() ? std::string("the keyboard") : keyboard.product) + " on USB " + keyboard.port;
}

bool UsbPortName(std::string_view name) { return IsUsbPortName(name); }

const RecordKind& UsbPowerRecords() {
  static const RecordKind kind{
      "usb-power", [](const RecordedSetting& line) { return IsUsbPortName(line.place) && line.value == "auto"; }, true};
  return kind;
}

std::string KeepAwakeCommand(const std::vector<UsbKeyboard>& keyboards) {
  std::string command = "echo on | sudo tee";
  for (const UsbKeyboard& keyboard : keyboards) command += " /sys/bus/usb/devices/" + keyboard.port + "/power/control";
  return command;
}

}  // namespace morvane
