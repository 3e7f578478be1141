#include "platform/linux/host_evdev.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/kd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "ledlink/led_message.h"
#include "platform/linux/console_locks.h"
#include "platform/linux/event_devices.h"
#include "platform/linux/keyboard_survey.h"
#include "platform/linux/pacing.h"

namespace morvane {
namespace {

int FlushHeldBack(int fd) {
  const input_event end = InputEvent(EV_SYN, SYN_REPORT, 0);
  ssize_t written = -1;
  do {
    written = write(fd, &end, sizeof end);
  } while (written < 0 && errno == EINTR);
  return written < 0 ? errno : 0;
}

// Reads and forgets what is pending on the device.
void Drain(int fd) {
  input_event events[64];
  ssize_t got = 0;
  do {
    got = read(fd, events, sizeof events);
  } while (got > 0 || (got < 0 && errno == EINTR));
}

// One opened keyboard: its event device and libevdev's view of it.
class EvdevKeyboard {
 public:
  EvdevKeyboard(int fd, libevdev* device) : fd_(fd), device_(device) {}
  EvdevKeyboard(const EvdevKeyboard&) = delete;
  EvdevKeyboard& operator=(const EvdevKeyboard&) = delete;
  ~EvdevKeyboard() {
    libevdev_free(device_);
    close(fd_);
  }

  // The kernel holds back from the device's readers the indicator changes
  // made through its LED class (the console's lock triggers, a program
  // writing brightness): they come with the device's next report end, a key
  // event or a write, out of order with what was read meanwhile. A report
  // end of its own makes them come now; with none pending it passes nothing
  // on, and the keyboard never sees it. Returns 0 or the write's errno.
  int Flush() const { return FlushHeldBack(fd_); }

  bool LedOn(int led) const { return libevdev_get_event_value(device_, EV_LED, static_cast<unsigned>(led)) != 0; }
  libevdev* device() const { return device_; }

  // Writes the events in one write, so that the kernel passes them on without
  // other input between them. Returns how many events it took; error is the
  // errno of a failed write, 0 when none failed.
  size_t Write(const std::vector<input_event>& events, int& error) const {
    const char* data =
        reinterpret_cast<const char*>(events.data());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    const size_t size = events.size() * sizeof(input_event);
    size_t done = 0;
    error = 0;
    while (done < size) {
      const ssize_t written = write(fd_, data + done, size - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) error = errno;
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    return done / sizeof(input_event);
  }

 private:
  int fd_;
  libevdev* device_;
};

// How long the host waits, after reading a lock-key press, for the console
// to light that lock on every keyboard; it takes well under a millisecond.
constexpr long kConsoleLightsNs = 5000000;

class EvdevHost : public KeyboardHost {
 public:
  const char* Route() const override { return route_.c_str(); }
  EvdevHost(std::vector<std::unique_ptr<EvdevKeyboard>> keyboards, LockWatch watch, const StopRequest* stop,
            const std::string& console, std::string route)
      : route_(std::move(route)),
        keyboards_(std::move(keyboards)),
        watch_(std::move(watch)),
        levels_(ShownAnywhere(watch_)),
        stop_(stop),
        console_(console) {
    CountWaitsFrom(pacing_, MonotonicNs());
  }
  EvdevHost(const EvdevHost&) = delete;
  EvdevHost& operator=(const EvdevHost&) = delete;
  ~EvdevHost() override { PutOutStrayLights(); }

  int16_t GetKeyState(int virtualKey) override {
    const std::optional<Lock> lock = LockOfKey(virtualKey);
    if (!lock) return 0;
    ReadEvents();
    if (!LevelOf(watch_.read, *lock) || watch_.disturbed) {
      SetLevel(levels_, *lock, LevelOf(ShownAnywhere(watch_), *lock));
    }
    if (!LevelOf(watch_.read, *lock)) SetLevel(firstRead_, *lock, LevelOf(levels_, *lock));
    SetLevel(watch_.read, *lock, true);
    return LevelOf(levels_, *lock) ? 1 : 0;
  }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    if (recordSize != static_cast<int>(sizeof(KeyboardRecord))) return 0;
    // The echoes of this write are told from other changes by their order,
    // so whatever came before it must be read first.
    ReadEvents();
    const LockLevels before = levels_;
    const LedWrite write = BuildLedWrite(records, count, levels_);
    if (write.events.empty()) return write.accepted;
    // A keyboard that went away takes nothing more; the others still get
    // every batch, the clean-up's too.
    size_t eventsEverywhere = write.events.size();
    for (size_t k = 0; k < keyboards_.size();) {
      int error = 0;
      const size_t written = keyboards_[k]->Write(write.events, error);
      if (written < write.events.size() && DeviceVanished(error)) {
        Drop(k);
        continue;
      }
      ExpectEchoes(watch_.keyboards[k], std::span(write.events).first(written));
      eventsEverywhere = std::min(eventsEverywhere, written);
      ++k;
    }
    NoteBatch(before);
    return RecordsWritten(write, eventsEverywhere);
  }

  // Waits until milliseconds past the end of the previous wait, or past the
  // last indicator write when that came later. So every change holds for at
  // least the waits that follow it, and the time spent between waits (writing,
  // printing, waking late) does not pile up over a long signal. Ends early
  // when the stop request is raised.
  void Sleep(uint32_t milliseconds) override { WaitPaced(pacing_, milliseconds, stop_); }

  // The same wait, whatever the stop request.
  void Hold(uint32_t milliseconds) override { WaitPaced(pacing_, milliseconds, nullptr); }

  Disturbance CheckDisturbance() override {
    ReadEvents();
    if (gone_) return Disturbance::kKeyboardGone;
    if (!watch_.disturbed) return Disturbance::kNone;
    return watch_.lockKeyPressed ? Disturbance::kLockKeyPressed : Disturbance::kStrayChange;
  }

  int StrayScrollChanges() override {
    ReadEvents();
    return morvane::StrayScrollChanges(watch_);
  }

  std::optional<LockLevels> DesktopLocks() override {
    ReadEvents();
    LockLevels held;
    for (const Lock lock : kAllLocks) {
      SetLevel(held, lock, LevelOf(firstRead_, lock) != LevelOf(watch_.pressedOddTimes, lock));
    }
    return held;
  }

 private:
  // Keeps what the end needs of a batch written: the step time (half the
  // longest span of waits between two batches: a symbol's hold and settle),
  // when the last batch went out, and the Scroll Lock changes since the
  // start pattern (the batch that lights all three locks at once).
  void NoteBatch(const LockLevels& before) {
    NoteBatchAt(pacing_, MonotonicNs());
    if (before.scroll != levels_.scroll) ++ownScroll_;
    if (!before.caps && !before.num && !before.scroll && levels_.caps && levels_.num && levels_.scroll) {
      ownScroll_ = 0;
      strayScrollAtStart_ = morvane::StrayScrollChanges(watch_);
    }
  }

  // The Scroll Lock changes the key device counted after the start pattern;
  // none before it.
  std::optional<int> ScrollChangesSinceStart() const {
    if (!strayScrollAtStart_) return std::nullopt;
    return ownScroll_ + morvane::StrayScrollChanges(watch_) - *strayScrollAtStart_;
  }

  // At the end: a lock key pressed during the signal may have made the
  // console light its lock on every keyboard after the clean-up's last
  // batch, however close to it. Once that batch has stood a step, the
  // console's lock flags that went on meanwhile go off again (where the host
  // can reach the console), so that typing agrees with the lights, and every
  // lock light still on that the host left off goes off. Scroll Lock stays on
  // when putting it out would make the key device's count that of a whole
  // message.
  void PutOutStrayLights() {
    ReadEvents();
    if (!watch_.disturbed || keyboards_.empty()) return;
    const std::optional<int> scrollChanges = ScrollChangesSinceStart();
    const bool scrollMayGo = !scrollChanges || MessageLengthOfScrollChanges(*scrollChanges + 1) == 0;
    SleepUntilNs(EndOfLastStepNs(pacing_), nullptr);
    ReadEvents();
    if (console_.UndoTurnedOn(LED_CAP | LED_NUM | (scrollMayGo ? LED_SCR : 0u))) {
      SleepUntilNs(MonotonicNs() + kConsoleLightsNs, nullptr);
      ReadEvents();
    }
    std::vector<input_event> events;
    const LockLevels shown = ShownAnywhere(watch_);
    for (const Lock lock : kAllLocks) {
      if (lock == Lock::kScroll && !scrollMayGo) continue;
      if (LevelOf(shown, lock) && !LevelOf(levels_, lock)) {
        events.push_back(InputEvent(EV_LED, LedOf(lock), 0));
        events.push_back(InputEvent(EV_SYN, SYN_REPORT, 0));
      }
    }
    if (events.empty()) return;
    for (const std::unique_ptr<EvdevKeyboard>& keyboard : keyboards_) {
      int error = 0;
      keyboard->Write(events, error);
    }
  }

  void Drop(size_t k) {
    keyboards_.erase(keyboards_.begin() + static_cast<std::ptrdiff_t>(k));
    watch_.keyboards.erase(watch_.keyboards.begin() + static_cast<std::ptrdiff_t>(k));
    gone_ = true;
  }

  // Reads what every keyboard has pending. After a lock-key press it gives
  // the console the time to light the lock and reads that too, so that the
  // levels the host reports next are the ones the press leaves. A keyboard
  // that went away is dropped.
  void ReadEvents() {
    vanished_.assign(keyboards_.size(), false);
    bool pressed = false;
    for (size_t k = 0; k < keyboards_.size(); ++k) pressed = FlushAndRead(k) || pressed;
    if (pressed) {
      SleepUntilNs(MonotonicNs() + kConsoleLightsNs, nullptr);
      for (size_t k = 0; k < keyboards_.size(); ++k) FlushAndRead(k);
    }
    for (size_t k = keyboards_.size(); k-- > 0;) {
      if (vanished_[k]) Drop(k);
    }
    vanished_.clear();
  }

  // Reads keyboard k, with the changes the kernel held back (see
  // EvdevKeyboard::Flush). Returns whether a lock key went down.
  bool FlushAndRead(size_t k) {
    if (DeviceVanished(keyboards_[k]->Flush())) {
      vanished_[k] = true;
      return false;
    }
    return ReadKeyboard(k);
  }

  // Returns whether a lock key went down.
  bool ReadKeyboard(size_t k) {
    libevdev* device = keyboards_[k]->device();
    bool pressed = false;
    input_event event{};
    int status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event);
    while (status == LIBEVDEV_READ_STATUS_SUCCESS || status == LIBEVDEV_READ_STATUS_SYNC) {
      if (status == LIBEVDEV_READ_STATUS_SYNC) {
        // The kernel dropped events (a full buffer): libevdev hands out the
        // differences to the device's present state instead.
        std::vector<input_event> differences;
        while (libevdev_next_event(device, LIBEVDEV_READ_FLAG_SYNC, &event) == LIBEVDEV_READ_STATUS_SYNC) {
          differences.push_back(event);
        }
        pressed = ObserveResync(watch_, k, differences) || pressed;
      } else {
        pressed = Observe(watch_, k, event) == Observed::kLockPress || pressed;
      }
      status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event);
    }
    if (status < 0 && DeviceVanished(-status)) vanished_[k] = true;
    return pressed;
  }

  std::string route_;
  std::vector<std::unique_ptr<EvdevKeyboard>> keyboards_;
  LockWatch watch_;
  LockLevels levels_;
  LockLevels firstRead_;  // each lock as the lights showed it when first read
  const StopRequest* stop_;
  ConsoleLocks console_;
  std::vector<bool> vanished_;  // by ReadKeyboard, until ReadEvents drops them
  bool gone_ = false;
  Pacing pacing_;
  int ownScroll_ = 0;  // Scroll Lock changes of the host's batches since the start pattern
  std::optional<int> strayScrollAtStart_;
};

}  // namespace

LedWrite BuildLedWrite(const KeyboardRecord* records, unsigned count, LockLevels& levels) {
  LedWrite write;
  for (unsigned i = 0; i < count; ++i) {
    const KeyboardRecord& record = records[i];
    const std::optional<Lock> lock = LockOfKey(record.virtualKey);
    if (record.type != kInputKeyboard || !lock) break;
    write.eventsBefore.push_back(write.events.size());
    ++write.accepted;
    if ((record.flags & kKeyEventKeyUp) != 0) continue;
    const bool on = !LevelOf(levels, *lock);
    SetLevel(levels, *lock, on);
    write.events.push_back(InputEvent(EV_LED, LedOf(*lock), on ? 1 : 0));
    write.events.push_back(InputEvent(EV_SYN, SYN_REPORT, 0));
  }
  write.eventsBefore.push_back(write.events.size());
  return write;
}

unsigned RecordsWritten(const LedWrite& write, size_t eventsWritten) {
  unsigned records = 0;
  while (records < write.accepted && write.eventsBefore[records + 1] <= eventsWritten) ++records;
  return records;
}

std::string DescribeOpenFailures(const std::vector<OpenFailure>& failures) {
  std::string reason = DescribeFailures("cannot open for reading and writing: ", failures,
                                        "; writing the keyboard indicators through the event devices needs root");
  return reason;
}

std::unique_ptr<KeyboardHost> OpenEvdevKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot,
                                                    const EvdevHostPaths& paths) {
  int listError = 0;
  std::vector<int> numbers = EventNumbers(paths.devices, listError);
  if (listError != 0) {
    whyNot = "no input event devices: cannot read " + paths.devices + " (" + std::strerror(listError) + ")";
    return nullptr;
  }
  std::string route = kEvdevRoute;
  if (!request.keyboards.empty()) {
    // Only the chosen keyboards' devices are opened at all.
    KeyboardSurveyPaths survey;
    survey.inputs = paths.classes;
    survey.devices = paths.devices;
    const std::vector<ListedKeyboard> chosen = ChooseKeyboards(request.keyboards, survey);
    std::erase_if(numbers, [&chosen](int number) {
      return std::none_of(chosen.begin(), chosen.end(),
                          [number](const ListedKeyboard& keyboard) { return EventNumber(keyboard) == number; });
    });
    if (numbers.empty()) {
      whyNot = NoneChosen(request.keyboards, "indicators");
      return nullptr;
    }
    route = "through the event devices of " + KeyboardNames(chosen);
  }
  std::vector<std::unique_ptr<EvdevKeyboard>> keyboards;
  std::vector<OpenFailure> failures;
  LockWatch watch;
  for (int number : numbers) {
    const std::string path = paths.devices + "/event" + std::to_string(number);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      // A device that left meanwhile is no keyboard to miss.
      if (DeviceVanished(error)) continue;
      // Devices without the indicators (mice, buttons) are of no concern.
      if (HasLockLedsBySysfs(paths.classes, number) == std::optional<bool>(false)) continue;
      failures.push_back({path, error});
      continue;
    }
    // Changes held back from before (the last run's, the console's) come
    // now and are forgotten: the state read next includes them.
    FlushHeldBack(fd);
    Drain(fd);
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) < 0 || !HasLockLeds(device)) {
      libevdev_free(device);
      close(fd);
      continue;
    }
    auto keyboard = std::make_unique<EvdevKeyboard>(fd, device);
    WatchedKeyboard watched;
    for (const Lock lock : kAllLocks) SetLevel(watched.shown, lock, keyboard->LedOn(LedOf(lock)));
    watch.keyboards.push_back(watched);
    keyboards.push_back(std::move(keyboard));
  }
  const std::string failed = failures.empty() ? "" : DescribeOpenFailures(failures);
  if (std::string reason = WhyNoKeyboards(failed, keyboards.empty(), "indicators", paths.devices); !reason.empty()) {
    whyNot = std::move(reason);
    return nullptr;
  }
  // The console's lock flags light every keyboard through its triggers: a
  // run that chose keyboards leaves them to the others.
  const std::string console = request.keyboards.empty() ? paths.console : std::string();
  return std::make_unique<EvdevHost>(std::move(keyboards), std::move(watch), request.stop, console, std::move(route));
}

}  // namespace morvane
