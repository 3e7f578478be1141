#include "platform/linux/session_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux/small_files.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The wrapped host: says what it was asked, and what the first keyboard's
// power/control held when it was destroyed (when its last writes go out).
class RecordingHost : public KeyboardHost {
 public:
  RecordingHost(std::vector<std::string>& log, fs::path control) : log_(log), control_(std::move(control)) {}
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  ~RecordingHost() override { log_.push_back("destroyed with control " + FileText(control_)); }
  int16_t GetKeyState(int virtualKey) override {
    log_.push_back("GetKeyState " + std::to_string(virtualKey));
    return 1;
  }
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int /*recordSize*/) override {
    log_.push_back("SendInput " + std::to_string(count) + " " + std::to_string(records[0].virtualKey));
    return count;
  }
  void Sleep(uint32_t milliseconds) override { log_.push_back("Sleep " + std::to_string(milliseconds)); }
  void Hold(uint32_t milliseconds) override { log_.push_back("Hold " + std::to_string(milliseconds)); }
  Disturbance CheckDisturbance() override { return disturbance; }
  int StrayScrollChanges() override { return 3; }
  int UnappliedScrollChanges() override { return 2; }
  const char* Route() const override { return "through the test"; }
  std::string Caveat() const override { return "a caveat"; }
  std::optional<LockLevels> DesktopLocks() override { return LockLevels{true, false, true}; }

  Disturbance disturbance = Disturbance::kNone;

 private:
  std::vector<std::string>& log_;
  fs::path control_;
};

class SessionHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvane-session-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }

  UsbKeyboard Device(const std::string& port, const std::string& control) {
    const fs::path directory = root_ / port;
    PlantFile(directory / "power" / "control", control + "\n");
    PlantFile(directory / "power" / "runtime_status", "active\n");
    PlantFile(directory / "power" / "runtime_suspended_time", "1000\n");
    return {directory.string(), port, "Keyboard " + port};
  }

  std::unique_ptr<KeyboardHost> Wrap(std::vector<UsbKeyboard> keyboards, SessionDesktop desktop = {},
                                     WritePowerControl write = WriteUsbPowerControl, const std::string& records = "") {
    auto inner = std::make_unique<RecordingHost>(log_, root_ / "1-1" / "power" / "control");
    inner_ = inner.get();
    return WrapInSession(std::move(inner), std::move(desktop), std::move(keyboards), records, std::move(write));
  }

  fs::path root_;
  std::vector<std::string> log_;
  RecordingHost* inner_ = nullptr;
};

TEST_F(SessionHostTest, ForwardsEverythingToTheWrappedHost) {
  std::unique_ptr<KeyboardHost> host = Wrap({}, {"sway", "sway"});
  const KeyboardRecord record = KeyRecord(kVkScroll, false);
  EXPECT_EQ(host->GetKeyState(kVkCapital), 1);
  EXPECT_EQ(host->SendInput(1, &record, sizeof record), 1u);
  host->Sleep(100);
  host->Hold(7);
  EXPECT_EQ(host->StrayScrollChanges(), 3);
  EXPECT_EQ(host->UnappliedScrollChanges(), 2);
  EXPECT_STREQ(host->Route(), "through the test");
  EXPECT_EQ(host->Caveat(), "a caveat");
  for (const Disturbance d : {Disturbance::kNone, Disturbance::kStrayChange, Disturbance::kLockKeyPressed,
                              Disturbance::kNotApplied, Disturbance::kKeyboardGone}) {
    inner_->disturbance = d;
    EXPECT_EQ(host->CheckDisturbance(), d);
  }
  EXPECT_EQ(log_, (std::vector<std::string>{"GetKeyState 20", "SendInput 1 145", "Sleep 100", "Hold 7"}));
  const HostAdvice advice = host->Advice();
  EXPECT_EQ(advice.keyRewritingDesktop, "sway");
  EXPECT_EQ(advice.waylandDesktop, "sway");
  EXPECT_EQ(host->DesktopLocks(), (LockLevels{true, false, true}));
  EXPECT_EQ(advice.sleepyKeyboards, "");
  EXPECT_EQ(advice.keepAwakeCommand, "");
}

// As root: the keyboards that may suspend stay awake until the wrapped host
// is done, then go back to what they were; the others are left alone.
TEST_F(SessionHostTest, KeepsTheKeyboardsAwakeThatMaySuspend) {
  const UsbKeyboard sleepy = Device("1-1", "auto");
  const UsbKeyboard awake = Device("1-2", "on");
  std::unique_ptr<KeyboardHost> host = Wrap({sleepy, awake});
  EXPECT_EQ(FileText(root_ / "1-1" / "power" / "control"), "on");
  EXPECT_EQ(FileText(root_ / "1-2" / "power" / "control"), "on\n");
  EXPECT_EQ(host->Advice().sleepyKeyboards, "");
  EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNone);
  host.reset();
  EXPECT_EQ(log_.back(), "destroyed with control on");
  EXPECT_EQ(FileText(root_ / "1-1" / "power" / "control"), "auto");
  EXPECT_EQ(FileText(root_ / "1-2" / "power" / "control"), "on\n");
}

// Someone set it back meanwhile: theirs stays.
TEST_F(SessionHostTest, LeavesAControlThatSomeoneElseChanged) {
  std::unique_ptr<KeyboardHost> host = Wrap({Device("1-1", "auto")});
  PlantFile(root_ / "1-1" / "power" / "control", "auto\n");
  host.reset();
  EXPECT_EQ(FileText(root_ / "1-1" / "power" / "control"), "auto\n");
}

// Without root: named, with the command that keeps them awake, and nothing
// written.
TEST_F(SessionHostTest, NamesTheKeyboardsItMayNotKeepAwake) {
  std::vector<std::string> writes;
  const WritePowerControl denied = [&writes](const std::string& directory, std::string_view value) {
    writes.push_back(directory + " " + std::string(value));
    return EACCES;
  };
  std::unique_ptr<KeyboardHost> host =
      Wrap({Device("1-1", "auto"), Device("1-2", "on"), Device("2-1", "auto")}, {}, denied);
  const HostAdvice advice = host->Advice();
  EXPECT_EQ(advice.sleepyKeyboards, "Keyboard 1-1 on USB 1-1, Keyboard 2-1 on USB 2-1");
  EXPECT_EQ(advice.keepAwakeCommand,
            "echo on | sudo tee /sys/bus/usb/devices/1-1/power/control /sys/bus/usb/devices/2-1/power/control");
  host.reset();
  EXPECT_EQ(writes.size(), 2u) << "only the tries to keep them awake; nothing to put back";
  EXPECT_EQ(FileText(root_ / "1-1" / "power" / "control"), "auto\n");
}

TEST_F(SessionHostTest, AKeyboardFoundAsleepEndsTheSignal) {
  struct Case {
    const char* what;
    const char* status;
    const char* suspendedMs;
    Disturbance inner;
    Disturbance seen;
  };
  const Case cases[] = {
      {"awake", "active", "1000", Disturbance::kNone, Disturbance::kNone},
      {"suspended", "suspended", "1000", Disturbance::kNone, Disturbance::kKeyboardAsleep},
      {"slept and woke between two checks", "active", "3500", Disturbance::kNone, Disturbance::kKeyboardAsleep},
      {"asleep, and its queued reports read as someone else's", "suspended", "1000", Disturbance::kStrayChange,
       Disturbance::kKeyboardAsleep},
      {"asleep, and another keyboard gone", "suspended", "1000", Disturbance::kKeyboardGone,
       Disturbance::kKeyboardGone},
      {"asleep, and a batch not applied", "suspended", "1000", Disturbance::kNotApplied, Disturbance::kNotApplied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    std::unique_ptr<KeyboardHost> host =
        Wrap({Device("1-1", "auto")}, {}, [](const std::string&, std::string_view) { return EACCES; });
    EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNone);
    PlantFile(root_ / "1-1" / "power" / "runtime_status", std::string(c.status) + "\n");
    PlantFile(root_ / "1-1" / "power" / "runtime_suspended_time", std::string(c.suspendedMs) + "\n");
    inner_->disturbance = c.inner;
    EXPECT_EQ(host->CheckDisturbance(), c.seen);
    // It stays so, once awake again.
    PlantFile(root_ / "1-1" / "power" / "runtime_status", "active\n");
    inner_->disturbance = Disturbance::kNone;
    if (c.seen == Disturbance::kKeyboardAsleep) {
      EXPECT_EQ(host->CheckDisturbance(), Disturbance::kKeyboardAsleep);
    }
  }
}

std::vector<fs::path> Records(const fs::path& directory) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename().string().rfind("usb-power", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// A run that kept keyboards awake records them while it lives, so that the
// next run puts "auto" back when it was killed outright; a live run's record
// is left alone.
TEST_F(SessionHostTest, RecordsWhatItKeptAwakeWhileItRuns) {
  const fs::path records = root_ / "run";  // root's place, made by the run
  std::unique_ptr<KeyboardHost> first =
      Wrap({Device("1-1", "auto"), Device("1-2", "on")}, {}, WriteUsbPowerControl, records.string());
  ASSERT_EQ(Records(records).size(), 1u);
  EXPECT_EQ(FileText(Records(records).front()), "1-1 auto\n");
  // Another run meanwhile (the keyboard reads "on" now) takes it for no
  // killed run's.
  std::vector<std::string> otherLog;
  std::unique_ptr<KeyboardHost> second =
      WrapInSession(std::make_unique<RecordingHost>(otherLog, root_ / "1-1" / "power" / "control"), {},
                    {{(root_ / "1-1").string(), "1-1", ""}}, records.string());
  EXPECT_EQ(FileText(root_ / "1-1" / "power" / "control"), "on");
  second.reset();
  first.reset();
  EXPECT_EQ(FileText(root_ / "1-1" / "power" / "control"), "auto");
  EXPECT_TRUE(Records(records).empty());
}

// What the run writes first tells: a killed run's "on" goes back to "auto"
// (and this run then keeps the keyboard awake itself, with a record of its
// own).
TEST_F(SessionHostTest, PutsBackWhatAKilledRunKeptAwake) {
  const fs::path records = root_ / "run";
  const struct {
    const char* what;
    uid_t owner;
    const char* control;  // of 1-1, the keyboard named
    std::vector<std::string> writes;
  } cases[] = {
      {"root's record, the keyboard still awake", 0, "on\n", {"1-1 auto", "1-1 on", "1-1 auto"}},
      {"root's record, someone set it since", 0, "auto\n", {"1-1 on", "1-1 auto"}},
      {"a member's record names what only root may change", 1000, "on\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(records);
    ASSERT_EQ(CheckRootsPlace(records), "");
    const UsbKeyboard named = Device("1-1", "");
    PlantFile(root_ / "1-1" / "power" / "control", c.control);
    const UsbKeyboard other = Device("1-3", "on");
    // A port the run does not see as a keyboard's, and lines that are none.
    const fs::path record = records / RecordName(UsbPowerRecords(), 0, 3);
    PlantFile(record, "1-1 auto\n1-3 on\n9-9 auto\n../../x auto\nusb1 auto\n");
    ASSERT_EQ(chown(record.c_str(), c.owner, c.owner), 0);
    std::vector<std::string> writes;
    const WritePowerControl logged = [&writes](const std::string& directory, std::string_view value) {
      writes.push_back(fs::path(directory).filename().string() + " " + std::string(value));
      return WriteUsbPowerControl(directory, value);
    };
    Wrap({named, other}, {}, logged, records.string()).reset();
    EXPECT_EQ(writes, c.writes);
    EXPECT_TRUE(Records(records).empty()) << "read or refused, a killed run's record goes";
  }
}

// --keyboard: a killed run's record may name the other keyboards, whose
// power the run leaves alone; it stays, unread, for a run over every
// keyboard, and the run keeps its own record beside it.
TEST_F(SessionHostTest, AChoosingRunLeavesKilledRunsRecords) {
  const fs::path records = root_ / "run";
  ASSERT_EQ(CheckRootsPlace(records), "");
  const fs::path killed = records / RecordName(UsbPowerRecords(), 0, 0);
  PlantFile(killed, "1-1 auto\n1-3 auto\n");
  const UsbKeyboard chosen = Device("1-1", "on");
  Device("1-3", "on");  // the other keyboard, left out of the run
  std::vector<std::string> writes;
  const WritePowerControl logged = [&writes](const std::string& directory, std::string_view value) {
    writes.push_back(fs::path(directory).filename().string() + " " + std::string(value));
    return WriteUsbPowerControl(directory, value);
  };
  std::unique_ptr<KeyboardHost> host =
      WrapInSession(std::make_unique<RecordingHost>(log_, root_ / "1-1" / "power" / "control"), {}, {chosen},
                    records.string(), logged, false);
  host.reset();
  EXPECT_EQ(writes, std::vector<std::string>{}) << "1-1 reads on: nothing to keep awake, nothing put back";
  EXPECT_EQ(ReadSmallFile(killed).value_or(""), "1-1 auto\n1-3 auto\n");
}

// What a killed run set to "on" and this run cannot put back the person
// hears of, after the wrapped host's caveat.
TEST_F(SessionHostTest, SaysWhatItCannotPutBack) {
  const fs::path records = root_ / "run";
  ASSERT_EQ(CheckRootsPlace(records), "");
  PlantFile(records / RecordName(UsbPowerRecords(), 0, 0), "1-1 auto\n");
  const WritePowerControl refused = [](const std::string&, std::string_view) { return EACCES; };
  std::unique_ptr<KeyboardHost> host = Wrap({Device("1-1", "on")}, {}, refused, records.string());
  EXPECT_EQ(host->Caveat(),
            "a caveat\ncannot put back what a run killed outright left: power/control of USB 1-1 on (Permission "
            "denied)");
}

}  // namespace
}  // namespace morvane
