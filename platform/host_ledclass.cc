#include "platform/host_ledclass.h"

#include "platform/directory_scan.h"
#include "platform/pacing.h"
#include "platform/trigger_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane {
namespace {

// The name a lock's light has after "inputN::".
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
  // A trigger file lists every trigger the kernel has: one page at most.
  constexpr size_t kMaxBytes = 65536;
  std::string text;
  char buffer[4096];
  while (text.size() <= kMaxBytes) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
  return std::nullopt;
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

// Writes the level; returns 0, or the errno of the failed write.
int WriteLevel(const LedClassHostPaths::Writer& writer, int fd, bool on) {
  const char digit = on ? '1' : '0';
  ssize_t written = -1;
  do {
    written = writer(fd, &digit, 1, 0);
  } while (written < 0 && errno == EINTR);
  if (written == 1) return 0;
  return written < 0 ? errno : EIO;
}

// Parses "input<N>::<light>": N, and the light's lock; nothing for other
// names.
std::optional<std::pair<int, Lock>> ParseLightName(const char* name) {
  if (std::strncmp(name, "input", 5) != 0 || name[5] < '0' || name[5] > '9') return std::nullopt;
  char* end = nullptr;
  const long number = std::strtol(name + 5, &end, 10);
  if (std::strncmp(end, "::", 2) != 0 || number > 1000000) return std::nullopt;
  for (const Lock lock : kAllLocks) {
    if (std::strcmp(end + 2, LightName(lock)) == 0) return std::make_pair(static_cast<int>(number), lock);
  }
  return std::nullopt;
}

// One lock light of one keyboard.
struct Light {
  std::string name;           // inputN::capslock
  std::string directory;      // .../inputN::capslock
  FileDescriptor brightness;  // open for reading and writing
  std::string trigger;        // attached when the host opened; empty when unknown
  std::optional<bool> shown;  // the level the host last wrote or found; none when unknown
  int strayChanges = 0;       // changes by someone else found on reading back
};

using Keyboard = std::array<Light, kLockCount>;  // indexed by lock

// The triggers a light can take, from the text of its trigger file.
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

std::optional<std::string> ReadFileText(const std::string& path) {
  const FileDescriptor reader(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (reader.get() < 0) return std::nullopt;
  return ReadText(reader.get());
}

// Attaches the trigger to the light in the directory, unless it is attached
// already: attaching a trigger anew switches the light off first.
void AttachTrigger(const std::string& directory, const std::string& trigger) {
  const std::string path = directory + "/trigger";
  const std::optional<std::string> text = ReadFileText(path);
  if (text && AttachedTrigger(*text) == trigger) return;
  // Written as a shell's `echo kbd-capslock > trigger` would.
  const FileDescriptor writer(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (writer.get() < 0) return;
  ssize_t written = -1;
  do {
    written = write(writer.get(), trigger.data(), trigger.size());
  } while (written < 0 && errno == EINTR);
}

// Puts back the trigger the light had when the host opened.
void RestoreTrigger(const Light& light) {
  if (!light.trigger.empty()) AttachTrigger(light.directory, light.trigger);
}

// Attaches a trigger a record names, where a member of the group could
// anyway: a lock light among the LED class devices, a trigger its trigger
// file lists, and only while the light has none, as a run killed outright
// leaves it. So a record read twice, or written by someone who is no friend
// of this run, changes nothing else.
void PutBackRecorded(const std::string& leds, const RecordedTrigger& recorded) {
  const std::string light = leds + "/" + recorded.light;
  const std::optional<std::string> choices = ReadFileText(light + "/trigger");
  if (!choices || AttachedTrigger(*choices) != "none") return;
  const std::vector<std::string> names = TriggerNames(*choices);
  if (std::ranges::find(names, recorded.trigger) == names.end()) return;
  AttachTrigger(light, recorded.trigger);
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
// the console's locks again. As it opens, before any change, it records the
// triggers it found (platform/trigger_record.h), so that a run killed
// outright does not leave them off for good.
class LedClassHost : public KeyboardHost {
 public:
  const char* Route() const override { return "through the keyboard LED files"; }
  // Records the triggers found before anything changes.
  LedClassHost(std::vector<Keyboard> keyboards, const StopRequest* stop, LedClassHostPaths paths)
      : keyboards_(std::move(keyboards)), stop_(stop), paths_(std::move(paths)) {
    KeepRecord();
  }
  LedClassHost(const LedClassHost&) = delete;
  LedClassHost& operator=(const LedClassHost&) = delete;
  // The triggers go back once the last batch has stood a step time: the
  // console's levels that they bring must not cut it short.
  ~LedClassHost() override {
    if (pacing_.lastBatchNs != 0) SleepUntilNs(EndOfLastStepNs(pacing_), nullptr);
    for (const Keyboard& keyboard : keyboards_) {
      for (const Light& light : keyboard) RestoreTrigger(light);
    }
    record_.Remove();
  }

  // A lock counts as on when any keyboard shows it; a light that cannot be
  // read shows nothing.
  int16_t GetKeyState(int virtualKey) override {
    const std::optional<Lock> lock = LockOfKey(virtualKey);
    if (!lock) return 0;
    if (!started_) Start();
    LookForChanges();
    bool on = false;
    for (const Keyboard& keyboard : keyboards_) {
      on = on || ReadLevel(keyboard[IndexOf(*lock)].brightness.get()).value_or(false);
    }
    SetLevel(on_, *lock, on);
    return on ? 1 : 0;
  }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    if (recordSize != static_cast<int>(sizeof(KeyboardRecord))) return 0;
    if (!started_) Start();
    LookForChanges();
    std::vector<LightWrite> writes;
    unsigned accepted = 0;
    for (; accepted < count; ++accepted) {
      const KeyboardRecord& record = records[accepted];
      const std::optional<Lock> lock = LockOfKey(record.virtualKey);
      if (record.type != kInputKeyboard || !lock) break;
      if ((record.flags & kKeyEventKeyUp) != 0) continue;
      SetLevel(on_, *lock, !LevelOf(on_, *lock));
      writes.push_back({*lock, LevelOf(on_, *lock), accepted});
    }
    if (writes.empty()) return accepted;
    // Keyboard by keyboard, so that each keyboard gets the batch's writes
    // back to back: the key device reads one batch as one symbol. A keyboard
    // that went away is dropped; the others still get the batch.
    size_t writtenEverywhere = writes.size();
    for (size_t k = 0; k < keyboards_.size();) {
      int error = 0;
      const size_t written = WriteBatch(keyboards_[k], writes, error);
      if (error != 0 && DeviceVanished(error)) {
        keyboards_.erase(keyboards_.begin() + static_cast<std::ptrdiff_t>(k));
        gone_ = true;
        continue;
      }
      writtenEverywhere = std::min(writtenEverywhere, written);
      if (written < writes.size()) break;
      ++k;
    }
    NoteBatchAt(pacing_, MonotonicNs());
    // Read back after the whole batch, so that its writes stay together: a
    // light that does not show what was just written to it took no write.
    for (const Keyboard& keyboard : keyboards_) {
      for (const LightWrite& write : writes) {
        if (Differs(keyboard[IndexOf(write.lock)])) notApplied_ = true;
      }
    }
    return writtenEverywhere == writes.size() ? accepted : writes[writtenEverywhere].record;
  }

  // Waits until the waits asked for since the last write have passed: every
  // change holds for at least the waits that follow it, and the time spent
  // between waits (writing, reading back, waking late) does not pile up over
  // a long signal.
  void Sleep(uint32_t milliseconds) override { WaitPaced(pacing_, milliseconds, stop_); }
  void Hold(uint32_t milliseconds) override { WaitPaced(pacing_, milliseconds, nullptr); }

  Disturbance CheckDisturbance() override {
    if (gone_) return Disturbance::kKeyboardGone;
    if (notApplied_) return Disturbance::kNotApplied;
    LookForChanges();
    return disturbed_ ? Disturbance::kStrayChange : Disturbance::kNone;
  }

  int StrayScrollChanges() override {
    LookForChanges();
    return strayScroll_;
  }

  std::string Caveat() const override { return caveat_; }

 private:
  // A run that cannot keep its record still signals: the record only
  // matters should the run be killed outright. The person at the terminal
  // hears of it.
  void KeepRecord() {
    if (paths_.record.empty()) return;
    std::vector<RecordedTrigger> triggers;
    for (const Keyboard& keyboard : keyboards_) {
      for (const Light& light : keyboard) triggers.push_back({light.name, light.trigger});
    }
    const std::string whyNot = record_.Keep(paths_.record, triggers);
    if (!whyNot.empty()) {
      caveat_ = "cannot record the lock lights' triggers in " + paths_.record + " (" + whyNot +
                "): should this run be killed, the lights stop following the lock keys until the next boot";
    } else if (record_.DirectoryUnprotected()) {
      caveat_ = paths_.record +
                " is not sticky: any member of the group morvane can remove this run's record of "
                "the lock lights' triggers (sudo chmod 3775 " +
                paths_.record + ")";
    }
  }

  // Takes what every light shows as the signal's start, records the
  // triggers, and detaches the triggers of the lights that are off.
  void Start() {
    started_ = true;
    for (Keyboard& keyboard : keyboards_) {
      for (Light& light : keyboard) {
        light.shown = ReadLevel(light.brightness.get());
        if (light.shown == false) WriteLevel(paths_.write, light.brightness.get(), false);
      }
    }
  }

  // One level a batch writes to a lock's light, for a record of the batch.
  struct LightWrite {
    Lock lock;
    bool on;
    unsigned record;
  };

  // Writes the batch to the keyboard's lights in order, up to the first
  // write that fails (error: its errno). Returns how many went out.
  size_t WriteBatch(Keyboard& keyboard, const std::vector<LightWrite>& writes, int& error) const {
    size_t written = 0;
    error = 0;
    for (const LightWrite& write : writes) {
      Light& light = keyboard[IndexOf(write.lock)];
      error = WriteLevel(paths_.write, light.brightness.get(), write.on);
      if (error != 0) {
        light.shown.reset();
        break;
      }
      light.shown = write.on;
      ++written;
    }
    return written;
  }

  // Reads every light back. One that no longer shows the level the host
  // last wrote to it or found on it was changed by someone else: the run is
  // disturbed from then on, and the light's level is taken as found. A
  // Scroll Lock light found changed counts as one change (an even number of
  // changes between two reads does not show).
  void LookForChanges() {
    for (Keyboard& keyboard : keyboards_) {
      for (Light& light : keyboard) {
        if (!light.shown) continue;
        const std::optional<bool> level = ReadLevel(light.brightness.get());
        if (!level || *level == *light.shown) continue;
        disturbed_ = true;
        light.shown = level;
        ++light.strayChanges;
      }
      strayScroll_ = std::max(strayScroll_, keyboard[IndexOf(Lock::kScroll)].strayChanges);
    }
  }

  // Whether the light reads other than the level the host last wrote to it
  // or found on it.
  static bool Differs(const Light& light) {
    if (!light.shown) return false;
    const std::optional<bool> level = ReadLevel(light.brightness.get());
    return level && *level != *light.shown;
  }

  std::vector<Keyboard> keyboards_;
  const StopRequest* stop_;
  LedClassHostPaths paths_;
  TriggerRecord record_;
  std::string caveat_;
  bool started_ = false;
  LockLevels on_;
  bool notApplied_ = false;
  bool disturbed_ = false;
  bool gone_ = false;
  int strayScroll_ = 0;  // the most stray Scroll Lock changes of one keyboard, gone ones included
  Pacing pacing_;        // a batch is a write
};

// The numbers N of the keyboards that have all three lock lights in the
// directory, ascending.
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

// Opens the lights of keyboard number. Returns false when the keyboard left
// meanwhile; otherwise the files that could not be opened go to failures.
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
  // A run killed outright left the triggers it found; they go back first,
  // so that this run finds them too.
  PutBackStaleTriggerRecords(paths.record,
                             [&paths](const RecordedTrigger& recorded) { PutBackRecorded(paths.leds, recorded); });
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
  return std::make_unique<LedClassHost>(std::move(keyboards), stop, paths);
}

}  // namespace morvane
