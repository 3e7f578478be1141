#include "platform/linux/evdev_key_source.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <vector>

#include "base/echoed_text.h"
#include "ledlink/keyboard_listing.h"
#include "platform/linux/event_devices.h"
#include "platform/linux/input_wait.h"
#include "platform/linux/keyboard_survey.h"
#include "platform/linux/linux_key_usages.h"
#include "platform/linux/pacing.h"

namespace morvane {
namespace {

struct OpenDevice {
  int fd = -1;
  libevdev* device = nullptr;
  std::string name;
  bool grabbed = false;
};

void Close(OpenDevice& open) {
  if (open.grabbed) libevdev_grab(open.device, LIBEVDEV_UNGRAB);
  libevdev_free(open.device);
  close(open.fd);
}

class EvdevKeySource final : public KeySource {
 public:
  EvdevKeySource(std::vector<OpenDevice> devices, StopRequest* stop) : devices_(std::move(devices)), stop_(stop) {}
  ~EvdevKeySource() override {
    for (OpenDevice& open : devices_) Close(open);
  }
  EvdevKeySource(const EvdevKeySource&) = delete;
  EvdevKeySource& operator=(const EvdevKeySource&) = delete;

  KeyWait NextKey(uint32_t timeoutMs, KeyEvent& event) override {
    const int64_t untilNs = MonotonicNs() + int64_t{timeoutMs} * kNsPerMs;
    while (keys_.empty()) {
      if (devices_.empty()) return KeyWait::kClosed;
      const int64_t leftMs = (untilNs - MonotonicNs()) / kNsPerMs;
      if (leftMs <= 0) return KeyWait::kTimedOut;
      std::vector<int> fds;
      for (const OpenDevice& open : devices_) fds.push_back(open.fd);
      std::vector<bool> ready;
      const InputWait wait = WaitForInput(fds, static_cast<uint32_t>(leftMs), stop_, ready);
      if (wait == InputWait::kStopped) return KeyWaitOfStop(*stop_);
      if (wait == InputWait::kTimedOut) return KeyWait::kTimedOut;
      for (size_t i = devices_.size(); i-- > 0;) {
        if (ready[i] && !ReadDevice(devices_[i])) {
          Close(devices_[i]);
          devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
    event = keys_.front();
    keys_.pop_front();
    return KeyWait::kKey;
  }
  uint64_t NowMs() override { return static_cast<uint64_t>(MonotonicNs() / kNsPerMs); }

  void KeepOnly(const std::string& keyboard) override {
    keptOne_ = true;
    for (size_t i = devices_.size(); i-- > 0;) {
      OpenDevice& open = devices_[i];
      if (open.name == keyboard) {
        open.grabbed = libevdev_grab(open.device, LIBEVDEV_GRAB) == 0;
        continue;
      }
      Close(open);
      devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Keys read before the grab from the others count no more.
    std::erase_if(keys_, [&](const KeyEvent& key) { return key.keyboard != keyboard; });
  }
  const char* Route() const override { return "the keyboards' event devices"; }
  // Before the key device is known: what the grab will do. After: whether
  // it took (another program may hold the device already).
  bool HoldsKeysBack() const override {
    return !keptOne_ ||
           std::any_of(devices_.begin(), devices_.end(), [](const OpenDevice& open) { return open.grabbed; });
  }

 private:
  // Reads what the device has; false when it went away.
  bool ReadDevice(OpenDevice& open) {
    for (int round = 0; round < 256; ++round) {
      input_event raw{};
      const int status = libevdev_next_event(open.device, LIBEVDEV_READ_FLAG_NORMAL, &raw);
      if (status == -EAGAIN) return true;
      if (status == LIBEVDEV_READ_STATUS_SYNC) {
        // Events were dropped: take the device's state as it is now.
        while (libevdev_next_event(open.device, LIBEVDEV_READ_FLAG_SYNC, &raw) == LIBEVDEV_READ_STATUS_SYNC) {
        }
        continue;
      }
      if (status < 0) return status != -ENODEV;
      if (raw.type != EV_KEY || raw.value < 0 || raw.value > 2) continue;
      const std::optional<int32_t> usage = HidUsageOfLinuxKey(raw.code);
      if (!usage) continue;
      KeyEvent event;
      event.motion = raw.value == 1 ? KeyMotion::kDown : raw.value == 2 ? KeyMotion::kRepeat : KeyMotion::kUp;
      event.usage = *usage;
      event.keyboard = open.name;
      event.timeMs =
          static_cast<uint64_t>(raw.input_event_sec) * 1000 + static_cast<uint64_t>(raw.input_event_usec) / 1000;
      keys_.push_back(event);
    }
    return true;
  }

  std::vector<OpenDevice> devices_;
  StopRequest* stop_;
  std::deque<KeyEvent> keys_;
  bool keptOne_ = false;  // KeepOnly named the key device
};

bool HasKeyboardKeys(const libevdev* device) {
  return libevdev_has_event_code(device, EV_KEY, KEY_A) != 0 || libevdev_has_event_code(device, EV_KEY, KEY_F13) != 0;
}

}  // namespace

std::unique_ptr<KeySource> OpenEvdevKeySource(const KeyboardHostRequest& request, std::string& whyNot,
                                              const std::string& directory) {
  int error = 0;
  const std::vector<int> numbers = EventNumbers(directory, error);
  std::vector<OpenDevice> devices;
  std::vector<ListedKeyboard> opened;
  int lastErrno = error;
  // The words match stable paths and inputs as the hosts' choice does, and
  // the stable paths tell identical keyboards apart.
  KeyboardSurveyPaths paths;
  paths.devices = directory;
  const std::vector<ListedKeyboard> surveyed = SurveyKeyboards(paths);
  for (const int number : numbers) {
    const std::string path = directory + "/event" + std::to_string(number);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      lastErrno = errno;
      continue;
    }
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) != 0 || !HasKeyboardKeys(device)) {
      libevdev_free(device);
      close(fd);
      continue;
    }
    // The clock of the check's waits. Setting it drops the events the device
    // queued since it was opened, a moment ago.
    libevdev_set_clock_id(device, CLOCK_MONOTONIC);
    // As morvane keyboards shows it, so that its --keyboard words match here.
    const ListedKeyboard listed = ListedEventDevice(path, ShownDeviceName(libevdev_get_name(device)), surveyed);
    if (!KeyboardMatches(listed, request.keyboards)) {
      libevdev_free(device);
      close(fd);
      continue;
    }
    devices.push_back(OpenDevice{fd, device, listed.name, false});
    opened.push_back(listed);
  }
  // Keys are told apart by keyboard, and the check keeps only the key
  // device's: two keyboards of one name must not pass for one.
  const std::vector<std::string> words = DistinctKeyboardWords(opened);
  for (size_t i = 0; i < devices.size(); ++i) devices[i].name = words[i];
  if (devices.empty()) {
    whyNot = lastErrno == EACCES ? "the event devices need root" : "no keyboard among the event devices";
    return nullptr;
  }
  return std::make_unique<EvdevKeySource>(std::move(devices), request.stop);
}

}  // namespace morvane
