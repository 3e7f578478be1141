#include "platform/linux/session_host.h"

#include <cstring>
#include <utility>

namespace morvane {
namespace {

// One USB keyboard the run watches.
struct WatchedUsbKeyboard {
  UsbKeyboard keyboard;
  UsbPowerState atStart;   // read once the run kept it awake (or could not)
  bool keptAwake = false;  // the run set power/control to "on"
};

// Forwards every operation of the seam to the wrapped host.
class SessionHost : public KeyboardHost {
 public:
  SessionHost(std::unique_ptr<KeyboardHost> host, SessionDesktop desktop, std::vector<UsbKeyboard> usbKeyboards,
              const std::string& recordDirectory, WritePowerControl writeControl, bool putBackKilledRuns)
      : host_(std::move(host)), writeControl_(std::move(writeControl)), record_(UsbPowerRecords()) {
    const RecordPlace place{recordDirectory, true};
    advice_.keyRewritingDesktop = std::move(desktop.keyRewriting);
    advice_.waylandDesktop = std::move(desktop.wayland);
    if (putBackKilledRuns) PutBackAfterKilledRuns(place, usbKeyboards);
    std::vector<UsbKeyboard> sleepy;
    std::vector<RecordedSetting> kept;
    for (UsbKeyboard& keyboard : usbKeyboards) {
      WatchedUsbKeyboard watched;
      if (MaySuspend(ReadUsbPower(keyboard.directory))) {
        // Writing "on" also wakes a keyboard that sleeps now.
        watched.keptAwake = writeControl_(keyboard.directory, "on") == 0;
        if (!watched.keptAwake) sleepy.push_back(keyboard);
        if (watched.keptAwake) kept.push_back({keyboard.port, "auto"});
      }
      watched.atStart = ReadUsbPower(keyboard.directory);
      watched.keyboard = std::move(keyboard);
      usbKeyboards_.push_back(std::move(watched));
    }
    for (const UsbKeyboard& keyboard : sleepy) {
      if (!advice_.sleepyKeyboards.empty()) advice_.sleepyKeyboards += ", ";
      advice_.sleepyKeyboards += DescribeUsbKeyboard(keyboard);
    }
    if (!sleepy.empty()) advice_.keepAwakeCommand = KeepAwakeCommand(sleepy);
    // Without a record a run killed outright leaves them awake for good: a
    // matter of power, not of function, so the run goes on.
    if (!kept.empty() && !recordDirectory.empty()) record_.Keep(place, kept);
  }

  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  // The wrapped host first: its last holds and writes (the LED class host's
  // triggers) still go to keyboards that are awake.
  ~SessionHost() override {
    host_.reset();
    for (const WatchedUsbKeyboard& watched : usbKeyboards_) {
      if (watched.keptAwake && ReadUsbPower(watched.keyboard.directory).control == "on") {
        writeControl_(watched.keyboard.directory, "auto");
      }
    }
    record_.Remove();
  }

  int16_t GetKeyState(int virtualKey) override { return host_->GetKeyState(virtualKey); }
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    return host_->SendInput(count, records, recordSize);
  }
  void Sleep(uint32_t milliseconds) override { host_->Sleep(milliseconds); }
  void Hold(uint32_t milliseconds) override { host_->Hold(milliseconds); }
  // A batch not applied and a keyboard gone say more than a sleeping one; a
  // change by someone else may only be a keyboard waking with its reports.
  Disturbance CheckDisturbance() override {
    const Disturbance seen = host_->CheckDisturbance();
    if (seen == Disturbance::kNotApplied || seen == Disturbance::kKeyboardGone) return seen;
    if (!asleep_) {
      for (const WatchedUsbKeyboard& watched : usbKeyboards_) {
        if (Slept(watched.atStart, ReadUsbPower(watched.keyboard.directory))) asleep_ = true;
      }
    }
    return asleep_ ? Disturbance::kKeyboardAsleep : seen;
  }
  int StrayScrollChanges() override { return host_->StrayScrollChanges(); }
  int UnappliedScrollChanges() override { return host_->UnappliedScrollChanges(); }
  const char* Route() const override { return host_->Route(); }
  std::string Caveat() const override {
    const std::string wrapped = host_->Caveat();
    if (caveat_.empty() || wrapped.empty()) return wrapped + caveat_;
    return wrapped + "\n" + caveat_;
  }
  HostAdvice Advice() const override { return advice_; }
  std::optional<LockLevels> DesktopLocks() override { return host_->DesktopLocks(); }

 private:
  // What runs killed outright set to "on" goes back to "auto", on the
  // keyboards that still read "on": a record names ports only, and only
  // keyboards the run found are touched. What stays "on" the person hears
  // of: only root can undo it.
  void PutBackAfterKilledRuns(const RecordPlace& place, const std::vector<UsbKeyboard>& keyboards) {
    if (place.directory.empty()) return;
    const std::vector<std::string> left =
        PutBackStaleRecords(place, "", UsbPowerRecords(), [&](const RecordedSetting& line) -> std::string {
          for (const UsbKeyboard& keyboard : keyboards) {
            if (keyboard.port != line.place || ReadUsbPower(keyboard.directory).control != "on") continue;
            if (const int error = writeControl_(keyboard.directory, line.value); error != 0) {
              return "power/control of USB " + keyboard.port + " on (" + std::strerror(error) + ")";
            }
          }
          return "";
        });
    if (!left.empty()) caveat_ = LeftBehindCaveat(left);
  }

  std::unique_ptr<KeyboardHost> host_;
  WritePowerControl writeControl_;
  PutBackRecord record_;
  std::string caveat_;
  HostAdvice advice_;
  std::vector<WatchedUsbKeyboard> usbKeyboards_;
  bool asleep_ = false;
};

}  // namespace

std::unique_ptr<KeyboardHost> WrapInSession(std::unique_ptr<KeyboardHost> host, SessionDesktop desktop,
                                            std::vector<UsbKeyboard> usbKeyboards, const std::string& recordDirectory,
                                            WritePowerControl writeControl, bool putBackKilledRuns) {
  return std::make_unique<SessionHost>(std::move(host), std::move(desktop), std::move(usbKeyboards), recordDirectory,
                                       std::move(writeControl), putBackKilledRuns);
}

}  // namespace morvane
