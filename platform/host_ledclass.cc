#include "platform/host_ledclass.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <utility>

namespace morvane {
namespace {

// The lights of the three locks, in the order Caps, Num, Scroll.
constexpr size_t kLocks = 3;
constexpr std::array<const char*, kLocks> kLightNames = {"capslock", "numlock", "scrolllock"};

std::optional<size_t> LockOf(uint16_t virtualKey) {
  const int index = LockKeyIndex(virtualKey);
  if (index < 0) return std::nullopt;
  return static_cast<size_t>(index);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A sysfs attribute's whole text. Each read from offset 0 gives its value
// now; nothing when it cannot be read.
std::optional<std::string> ReadText(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
}

// A light's brightness: on when above 0; nothing when it cannot be read.
std::optional<bool> ReadLevel(int fd) {
  char text[32] = {};
  ssize_t got = -1;
  do {
    got = pread(fd, text, sizeof text - 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0 || text[0] < '0' || text[0] > '9') return std::nullopt;
  return std::strtoul(text, nullptr, 10) != 0;
}

bool WriteLevel(int fd, bool on) {
  const char digit = on ? '1' : '0';
  ssize_t written = -1;
  do {
    written = pwrite(fd, &digit, 1, 0);
  } while (written < 0 && errno == EINTR);
  return written == 1;
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// One lock light of one keyboard.
struct Light {
  std::string directory;      // .../inputN::capslock
  FileDescriptor brightness;  // open for reading and writing
  std::string trigger;        // attached when the host opened; empty when unknown
  std::optional<bool> shown;  // the level the host last wrote or found; none when unknown
};

using Keyboard = std::array<Light, kLocks>;

// Puts back the trigger the light had when the host opened, unless it is
// still attached: attaching a trigger anew switches the light off first.
void RestoreTrigger(const Light& light) {
  if (light.trigger.empty()) return;
  const std::string path = light.directory + "/trigger";
  const FileDescriptor reader(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (reader.get() >= 0) {
    const std::optional<std::string> text = ReadText(reader.get());
    if (text && AttachedTrigger(*text) == light.trigger) return;
  }
  // Written as a shell's `echo kbd-capslock > trigger` would.
  const FileDescriptor writer(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (writer.get() < 0) return;
  ssize_t written = -1;
  do {
    written = write(writer.get(), light.trigger.data(), light.trigger.size());
  } while (written < 0 && errno == EINTR);
}

// One lit light's brightness read back through the LED class is what the
// keyboard shows, whoever set it: the kernel asks the input device, so a
// Wayland compositor's or an X server's writes to the event devices show too.
//
// The triggers: a light follows the console's lock while its kbd-capslock
// (kbd-numlock, kbd-scrolllock) trigger is attached, so a lock key pressed on
// a text console would change the indicators in the middle of the signal. The
// host therefore detaches every trigger, but without changing what any
// keyboard shows: when the signal starts it writes 0 to each light that is
// off (which detaches its trigger and changes nothing else), and the clearing
// step, the signal's first batch, writes 0 to each light that is lit. Writing
// "none" to the triggers when the host opens would switch lit indicators off
// outside the signal's timing, with no hold before the start pattern. With
// the triggers off, a lock key pressed on the console cannot reach the
// indicators until the host puts the triggers back at its end, when they show
// the console's locks again.
class LedClassHost : public KeyboardHost {
 public:
  const char* Route() const override { return "through the keyboard LED files"; }
  LedClassHost(std::vector<Keyboard> keyboards, const StopRequest* stop)
      : keyboards_(std::move(keyboards)), stop_(stop) {}
  LedClassHost(const LedClassHost&) = delete;
  LedClassHost& operator=(const LedClassHost&) = delete;
  ~LedClassHost() override {
    for (const Keyboard& keyboard : keyboards_) {
      for (const Light& light : keyboard) RestoreTrigger(light);
    }
  }

  // A lock counts as on when any keyboard shows it; a light that cannot be
  // read shows nothing.
  int16_t GetKeyState(int virtualKey) override {
    const std::optional<size_t> lock = LockOf(static_cast<uint16_t>(virtualKey));
    if (!lock) return 0;
    if (!started_) Start();
    bool on = false;
    for (const Keyboard& keyboard : keyboards_) on = on || ReadLevel(keyboard[*lock].brightness.get()).value_or(false);
    on_[*lock] = on;
    return on ? 1 : 0;
  }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    if (recordSize != static_cast<int>(sizeof(KeyboardRecord))) return 0;
    if (!started_) Start();
    struct Write {
      size_t lock;
      bool on;
      unsigned record;
    };
    std::vector<Write> writes;
    unsigned accepted = 0;
    for (; accepted < count; ++accepted) {
      const KeyboardRecord& record = records[accepted];
      const std::optional<size_t> lock = LockOf(record.virtualKey);
      if (record.type != INPUT_KEYBOARD || !lock) break;
      if ((record.flags & KEYEVENTF_KEYUP) != 0) continue;
      on_[*lock] = !on_[*lock];
      writes.push_back({*lock, on_[*lock], accepted});
    }
    if (writes.empty()) return accepted;
    // Keyboard by keyboard, so that each keyboard gets the batch's writes
    // back to back: the key device reads one batch as one symbol.
    size_t writtenEverywhere = writes.size();
    for (Keyboard& keyboard : keyboards_) {
      size_t written = 0;
      for (const Write& write : writes) {
        Light& light = keyboard[write.lock];
        if (!WriteLevel(light.brightness.get(), write.on)) {
          light.shown.reset();
          break;
        }
        light.shown = write.on;
        ++written;
      }
      writtenEverywhere = std::min(writtenEverywhere, written);
      if (written < writes.size()) break;
    }
    waitsFromNs_ = MonotonicNs();
    // Read back after the whole batch, so that its writes stay together: a
    // light that does not show what was just written to it took no write.
    for (const Keyboard& keyboard : keyboards_) {
      for (const Write& write : writes) {
        if (Differs(keyboard[write.lock])) notApplied_ = true;
      }
    }
    return writtenEverywhere == writes.size() ? accepted : writes[writtenEverywhere].record;
  }

  // Waits until the waits asked for since the last write have passed: every
  // change holds for at least the waits that follow it, and the time spent
  // between waits (writing, reading back, waking late) does not pile up over
  // a long signal.
  void Sleep(uint32_t milliseconds) override {
    if (waitsFromNs_ == 0) waitsFromNs_ = MonotonicNs();
    waitsFromNs_ += int64_t{milliseconds} * 1'000'000;
    const timespec until{static_cast<time_t>(waitsFromNs_ / 1'000'000'000),
                         static_cast<long>(waitsFromNs_ % 1'000'000'000)};
    if (Stopped()) return;
    // A signal handler that raised the stop request ends the wait early.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      if (Stopped()) return;
    }
  }

  Disturbance CheckDisturbance() override {
    if (notApplied_) return Disturbance::kNotApplied;
    for (const Keyboard& keyboard : keyboards_) {
      for (const Light& light : keyboard) {
        if (Differs(light)) return Disturbance::kStrayChange;
      }
    }
    return Disturbance::kNone;
  }

 private:
  // Takes what every light shows as the signal's start, and detaches the
  // triggers of the lights that are off.
  void Start() {
    started_ = true;
    for (Keyboard& keyboard : keyboards_) {
      for (Light& light : keyboard) {
        light.shown = ReadLevel(light.brightness.get());
        if (light.shown == false) WriteLevel(light.brightness.get(), false);
      }
    }
  }

  bool Stopped() const { return stop_ != nullptr && stop_->Raised(); }

  // Whether the light reads other than the level the host last wrote to it
  // or found on it.
  static bool Differs(const Light& light) {
    if (!light.shown) return false;
    const std::optional<bool> level = ReadLevel(light.brightness.get());
    return level && *level != *light.shown;
  }

  std::vector<Keyboard> keyboards_;
  const StopRequest* stop_;
  bool started_ = false;
  std::array<bool, kLocks> on_{};
  bool notApplied_ = false;
  int64_t waitsFromNs_ = 0;  // CLOCK_MONOTONIC: the last write, plus the waits since
};

// Parses "input<N>::<light>": N, and the light's lock; nothing for other
// names.
std::optional<std::pair<int, size_t>> ParseLightName(const char* name) {
  if (std::strncmp(name, "input", 5) != 0 || name[5] < '0' || name[5] > '9') return std::nullopt;
  char* end = nullptr;
  const long number = std::strtol(name + 5, &end, 10);
  if (std::strncmp(end, "::", 2) != 0 || number > 1000000) return std::nullopt;
  for (size_t lock = 0; lock < kLocks; ++lock) {
    if (std::strcmp(end + 2, kLightNames[lock]) == 0) return std::make_pair(static_cast<int>(number), lock);
  }
  return std::nullopt;
}

// The numbers N of the keyboards that have all three lock lights in the
// directory, ascending.
std::vector<int> KeyboardNumbers(const std::string& directory, int& error) {
  std::vector<int> numbers;
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    error = errno;
    return numbers;
  }
  error = 0;
  std::map<int, unsigned> lights;
  while (const dirent* entry = readdir(dir)) {
    if (const auto light = ParseLightName(entry->d_name)) lights[light->first] |= 1u << light->second;
  }
  closedir(dir);
  for (const auto& [number, found] : lights) {
    if (found == (1u << kLocks) - 1) numbers.push_back(number);
  }
  return numbers;
}

// Opens the lights of keyboard number. Returns false when the keyboard left
// meanwhile; otherwise the files that could not be opened go to failures.
bool OpenKeyboard(const std::string& leds, int number, Keyboard& keyboard, std::vector<OpenFailure>& failures) {
  std::vector<OpenFailure> missed;
  for (size_t lock = 0; lock < kLocks; ++lock) {
    Light& light = keyboard[lock];
    light.directory = leds + "/input" + std::to_string(number) + "::" + kLightNames[lock];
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
    const std::optional<std::string> text = ReadText(trigger.get());
    if (text) light.trigger = AttachedTrigger(*text);
  }
  failures.insert(failures.end(), missed.begin(), missed.end());
  return true;
}

}  // namespace

std::string AttachedTrigger(const std::string& triggerText) {
  const size_t open = triggerText.find('[');
  if (open == std::string::npos) return "";
  const size_t close = triggerText.find(']', open);
  if (close == std::string::npos) return "";
  return triggerText.substr(open + 1, close - open - 1);
}

std::string DescribeLightFailures(const std::vector<OpenFailure>& failures) {
  std::string text = "cannot write the keyboard lock lights " + PathsByError(failures);
  if (AnyPermissionDenied(failures)) {
    text += "; join the group morvane (installed with the morvane package's udev rule) and log in again";
  }
  return text;
}

std::unique_ptr<KeyboardHost> OpenLedClassKeyboardHost(std::string& whyNot, const LedClassHostPaths& paths,
                                                       const StopRequest* stop) {
  int listError = 0;
  const std::vector<int> numbers = KeyboardNumbers(paths.leds, listError);
  if (listError != 0) {
    whyNot = "no LED class devices: cannot read " + paths.leds + " (" + std::strerror(listError) + ")";
    return nullptr;
  }
  std::vector<Keyboard> keyboards;
  std::vector<OpenFailure> failures;
  for (const int number : numbers) {
    Keyboard keyboard;
    if (OpenKeyboard(paths.leds, number, keyboard, failures)) keyboards.push_back(std::move(keyboard));
  }
  if (!failures.empty()) {
    whyNot = DescribeLightFailures(failures);
    return nullptr;
  }
  if (keyboards.empty()) {
    whyNot = "no keyboard with Caps Lock, Num Lock and Scroll Lock lights in " + paths.leds;
    return nullptr;
  }
  return std::make_unique<LedClassHost>(std::move(keyboards), stop);
}

}  // namespace morvane
