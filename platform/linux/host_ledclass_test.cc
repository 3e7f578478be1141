#include "platform/linux/host_ledclass.h"

#include <climits>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/console.h"
#include "platform/linux/led_triggers.h"
#include "platform/linux/session_host.h"
#include "sim/call_log.h"
#include "sim/simulated_varnel.h"
#include "testing/as_user.h"
#include "testing/input_tree.h"
#include "testing/stop_messages.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

unsigned Send(KeyboardHost& host, const std::vector<KeyboardRecord>& records) {
  return host.SendInput(static_cast<unsigned>(records.size()), records.data(),
                        static_cast<int>(sizeof(KeyboardRecord)));
}

constexpr const char* kLights[] = {"capslock", "numlock", "scrolllock"};

// A stand-in for /sys/class/leds: a directory per light, with brightness and
// trigger as plain files. The host keeps its brightness files open, so the
// tests change them in place, as the kernel would.
class FakeLeds {
 public:
  FakeLeds() {
    char pattern[] = "/tmp/morvane-leds-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directory(Record());
    // As the package makes /run/morvane.
    chmod(Record().c_str(), 03775);
  }
  ~FakeLeds() {
    std::filesystem::remove_all(root_);
    std::filesystem::remove_all(Record());
    std::filesystem::remove_all(RootRecord());
  }
  FakeLeds(const FakeLeds&) = delete;
  FakeLeds& operator=(const FakeLeds&) = delete;

  const std::string& root() const { return root_; }
  LedClassHostPaths Paths() const {
    LedClassHostPaths paths{root_, Record()};
    paths.rootRecord = RootRecord();
    return paths;
  }
  // The directories of the trigger records, beside the lights: the group's,
  // and root's place, which a root run makes.
  std::string Record() const { return root_ + "-run"; }
  std::string RootRecord() const { return root_ + "-root"; }
  // Where this run keeps its records.
  std::string OwnRecord() const { return OwnRecordPlace(Paths()).directory; }
  std::string Light(int keyboard, const char* light) const {
    return root_ + "/input" + std::to_string(keyboard) + "::" + light;
  }

  // The Add functions change the tree on disk, which is what this
  // object stands for.
  // NOLINTNEXTLINE(readability-make-member-function-const)
  void AddLight(const std::string& name, const std::string& brightness, const std::string& triggers) {
    std::filesystem::create_directories(root_ + "/" + name);
    SetFile(root_ + "/" + name + "/brightness", brightness);
    SetFile(root_ + "/" + name + "/trigger", triggers);
  }
  // A keyboard whose three lock lights are off and follow the console.
  void AddKeyboard(int number) {
    for (const char* light : kLights) {
      AddLight("input" + std::to_string(number) + "::" + light, "0\n", ConsoleTriggers(light));
    }
  }
  // The brightness texts of a keyboard's three lights, "CNS" as digits.
  std::string Levels(int keyboard) const {
    std::string levels;
    for (const char* light : kLights) levels += FileText(Light(keyboard, light) + "/brightness").substr(0, 1);
    return levels;
  }

 private:
  std::string root_;
};

std::unique_ptr<KeyboardHost> Open(const FakeLeds& leds, StopRequest* stop = nullptr,
                                   BrightnessWriter writer = pwrite) {
  std::string whyNot;
  LedClassHostPaths paths = leds.Paths();
  paths.write = writer;
  std::unique_ptr<KeyboardHost> host = OpenLedClassKeyboardHost(KeyboardHostRequest{stop, {}}, whyNot, paths);
  EXPECT_NE(host, nullptr) << whyNot;
  return host;
}

TEST(OpenLedClassKeyboardHostTest, ExplainsWhyThereIsNoHost) {
  FakeLeds leds;
  std::string whyNot;
  LedClassHostPaths missing = leds.Paths();
  missing.leds += "/absent";
  EXPECT_EQ(OpenLedClassKeyboardHost({}, whyNot, missing), nullptr);
  EXPECT_EQ(whyNot, "no LED class devices: cannot read " + missing.leds + " (No such file or directory)");

  // Lights of other kinds, and keyboards without all three lock lights, are
  // passed over.
  leds.AddLight("input3::capslock", "0\n", "[none]\n");
  leds.AddLight("input3::numlock", "0\n", "[none]\n");
  leds.AddLight("input4::compose", "0\n", "[none]\n");
  leds.AddLight("input4::capslock2", "0\n", "[none]\n");
  leds.AddLight("inputx::scrolllock", "0\n", "[none]\n");
  leds.AddLight("platform::scrolllock", "0\n", "[none]\n");
  leds.AddLight("input::numlock", "0\n", "[none]\n");
  whyNot.clear();
  EXPECT_EQ(OpenLedClassKeyboardHost({}, whyNot, leds.Paths()), nullptr);
  EXPECT_EQ(whyNot, "no keyboard with Caps Lock, Num Lock and Scroll Lock lights in " + leds.root());

  // Light files that cannot be opened end the run, in the order of the
  // keyboards' numbers, brightness before trigger.
  leds.AddKeyboard(12);
  leds.AddKeyboard(9);
  leds.AddKeyboard(100);
  std::filesystem::remove(leds.Light(12, "numlock") + "/brightness");
  std::filesystem::create_directory(leds.Light(12, "numlock") + "/brightness");
  std::filesystem::remove(leds.Light(9, "scrolllock") + "/trigger");
  std::filesystem::create_directory(leds.Light(9, "scrolllock") + "/trigger");
  whyNot.clear();
  EXPECT_EQ(OpenLedClassKeyboardHost({}, whyNot, leds.Paths()), nullptr);
  EXPECT_EQ(whyNot, "cannot write the keyboard lock lights " + leds.Light(9, "scrolllock") + "/trigger, " +
                        leds.Light(12, "numlock") + "/brightness (Is a directory)");

  // A keyboard whose lights are leaving is no keyboard to miss.
  std::filesystem::remove_all(leds.Light(9, "capslock"));
  std::filesystem::create_directory(leds.Light(9, "capslock"));
  std::filesystem::remove_all(leds.Light(12, "scrolllock"));
  std::filesystem::create_directory(leds.Light(12, "scrolllock"));
  whyNot.clear();
  EXPECT_NE(OpenLedClassKeyboardHost({}, whyNot, leds.Paths()), nullptr) << whyNot;
}

// A lock counts as on when any keyboard shows it. The first look detaches
// the triggers of the lights that are off, by writing 0 to them, and leaves
// the lit ones as they are.
TEST(LedClassHostTest, GetKeyStateSaysWhetherAnyKeyboardShowsTheLock) {
  FakeLeds leds;
  leds.AddKeyboard(3);
  leds.AddKeyboard(10);
  SetFile(leds.Light(10, "numlock") + "/brightness", "1\n");
  SetFile(leds.Light(3, "scrolllock") + "/brightness", "1\n");
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const int keyboard : {3, 10}) {
    for (const char* light : kLights)
      std::filesystem::last_write_time(leds.Light(keyboard, light) + "/brightness", past);
  }
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetKeyState(kVkCapital), 0);
  EXPECT_EQ(host->GetKeyState(kVkNumLock), 1);
  EXPECT_EQ(host->GetKeyState(kVkScroll), 1);
  EXPECT_EQ(host->GetKeyState(0x41), 0);
  for (const int keyboard : {3, 10}) {
    for (const char* light : kLights) {
      const std::string brightness = leds.Light(keyboard, light) + "/brightness";
      const bool lit = FileText(brightness) == "1\n";
      EXPECT_EQ(std::filesystem::last_write_time(brightness) == past, lit) << brightness;
    }
  }
  EXPECT_EQ(leds.Levels(3), "001");
  EXPECT_EQ(leds.Levels(10), "010");
}

// Key-down records flip the host's locks and write the new level to that
// light of every keyboard with all three lights; key-up records write
// nothing.
TEST(LedClassHostTest, KeyDownRecordsWriteTheFlippedLockToEveryKeyboard) {
  FakeLeds leds;
  leds.AddKeyboard(3);
  leds.AddKeyboard(10);
  leds.AddLight("input5::capslock", "1\n", "[none]\n");
  SetFile(leds.Light(10, "numlock") + "/brightness", "1\n");
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->GetKeyState(kVkNumLock), 1);

  const struct {
    const char* name;
    std::vector<KeyboardRecord> records;
    unsigned sent;
    const char* levels;  // of both keyboards, Caps Num Scroll
  } batches[] = {
      {"clearing", {Down(kVkNumLock)}, 1, "000"},
      {"key-ups", {Up(kVkCapital), Up(kVkNumLock), Up(kVkScroll)}, 3, "000"},
      {"start pattern", {Down(kVkCapital), Down(kVkNumLock), Down(kVkScroll)}, 3, "111"},
      {"symbol", {Down(kVkScroll), Down(kVkNumLock)}, 2, "100"},
      {"the same lock twice", {Down(kVkCapital), Up(kVkCapital), Down(kVkCapital)}, 3, "100"},
      {"a key that is no lock key ends the batch", {Down(kVkScroll), Down(0x41), Down(kVkCapital)}, 1, "101"},
  };
  for (const auto& batch : batches) {
    SCOPED_TRACE(batch.name);
    EXPECT_EQ(Send(*host, batch.records), batch.sent);
    EXPECT_EQ(leds.Levels(3), batch.levels);
    EXPECT_EQ(leds.Levels(10), batch.levels);
    EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNone);
  }
  EXPECT_EQ(FileText(leds.Light(5, "capslock") + "/brightness"), "1\n");

  // A light some other program set to a level of its own: key-up records
  // leave it as it is.
  SetFile(leds.Light(3, "numlock") + "/brightness", "5\n");
  EXPECT_EQ(Send(*host, {Up(kVkNumLock), Up(kVkScroll)}), 2u);
  EXPECT_EQ(FileText(leds.Light(3, "numlock") + "/brightness"), "5\n");
}

TEST(LedClassHostTest, NothingIsWrittenAfterAFailedWrite) {
  FakeLeds leds;
  leds.AddKeyboard(2);
  leds.AddKeyboard(7);
  for (const char* light : kLights) SetFile(leds.Light(2, light) + "/brightness", "1\n");
  SetFile(leds.Light(7, "capslock") + "/brightness", "1\n");
  SetFile(leds.Light(7, "numlock") + "/brightness", "1\n");
  // Every write to it fails (ENOSPC).
  std::filesystem::remove(leds.Light(7, "scrolllock") + "/brightness");
  std::filesystem::create_symlink("/dev/full", leds.Light(7, "scrolllock") + "/brightness");
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  for (const uint16_t key : {kVkCapital, kVkNumLock, kVkScroll}) ASSERT_EQ(host->GetKeyState(key), 1) << key;
  // Keyboard 2 took the whole batch; keyboard 7 refused its second write.
  EXPECT_EQ(Send(*host, {Down(kVkCapital), Down(kVkScroll), Down(kVkNumLock)}), 1u);
  EXPECT_EQ(leds.Levels(2), "000");
  EXPECT_EQ(FileText(leds.Light(7, "capslock") + "/brightness"), "0\n");
  EXPECT_EQ(FileText(leds.Light(7, "numlock") + "/brightness"), "1\n");
}

// What the host reads back before each key-down batch.
TEST(LedClassHostTest, ReportsLightsThatDoNotShowWhatItWroteOrFound) {
  struct Case {
    const char* name;
    // Run once keyboards 4 and 6 show Caps Lock and Scroll Lock, written by
    // the host, and Num Lock, found lit at the start.
    void (*disturb)(FakeLeds& leds);
    Disturbance expected;
  };
  const Case cases[] = {
      {"undisturbed", [](FakeLeds&) {}, Disturbance::kNone},
      {"another program put out a light the host lit",
       [](FakeLeds& leds) { SetFile(leds.Light(6, "scrolllock") + "/brightness", "0\n"); }, Disturbance::kStrayChange},
      {"another program put out a light the host found lit",
       [](FakeLeds& leds) { SetFile(leds.Light(4, "numlock") + "/brightness", "0\n"); }, Disturbance::kStrayChange},
      {"a light that cannot be read counts as undisturbed",
       [](FakeLeds& leds) { SetFile(leds.Light(4, "capslock") + "/brightness", ""); }, Disturbance::kNone},
      {"lights of no keyboard are not read",
       [](FakeLeds& leds) { SetFile(leds.Light(8, "capslock") + "/brightness", "0\n"); }, Disturbance::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLeds leds;
    leds.AddKeyboard(4);
    leds.AddKeyboard(6);
    leds.AddLight("input8::capslock", "1\n", "[none]\n");
    std::unique_ptr<KeyboardHost> host = Open(leds);
    ASSERT_NE(host, nullptr);
    // Before the host first looked, a change is none of its concern.
    for (const int keyboard : {4, 6}) SetFile(leds.Light(keyboard, "numlock") + "/brightness", "1\n");
    EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNone);
    for (const uint16_t key : {kVkCapital, kVkNumLock, kVkScroll}) host->GetKeyState(key);
    ASSERT_EQ(Send(*host, {Down(kVkCapital), Down(kVkScroll)}), 2u);
    ASSERT_EQ(leds.Levels(4), "111");
    c.disturb(leds);
    EXPECT_EQ(host->CheckDisturbance(), c.expected);
  }
}

TEST(LedClassHostTest, ReportsAWriteThatDidNotTake) {
  FakeLeds leds;
  leds.AddKeyboard(4);
  // Two lights on one file: the later write of a batch leaves the earlier
  // one's light showing another level than was just written to it.
  std::filesystem::remove(leds.Light(4, "numlock") + "/brightness");
  std::filesystem::create_symlink(leds.Light(4, "scrolllock") + "/brightness",
                                  leds.Light(4, "numlock") + "/brightness");
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  for (const uint16_t key : {kVkCapital, kVkNumLock, kVkScroll}) ASSERT_EQ(host->GetKeyState(key), 0);
  ASSERT_EQ(Send(*host, {Down(kVkCapital), Down(kVkNumLock), Down(kVkScroll)}), 3u);
  EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNone) << "one level for both";
  ASSERT_EQ(Send(*host, {Down(kVkNumLock)}), 1u);
  ASSERT_EQ(Send(*host, {Down(kVkScroll), Down(kVkNumLock)}), 2u);
  EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNotApplied);
  // It stays reported: the signal is worthless from there on.
  SetFile(leds.Light(4, "scrolllock") + "/brightness", "0\n");
  EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNotApplied);
}

// The kernel detaches a light's trigger when 0 is written to its brightness;
// the host puts back every trigger that is no longer the one it found.
TEST(LedClassHostTest, PutsTheTriggersBackWhenDestroyed) {
  FakeLeds leds;
  leds.AddKeyboard(1);
  leds.AddKeyboard(2);
  SetFile(leds.Light(2, "numlock") + "/trigger", "[none] kbd-numlock\n");
  SetFile(leds.Light(2, "scrolllock") + "/trigger", "none kbd-numlock [heartbeat]\n");
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  for (const int keyboard : {1, 2}) {
    for (const char* light : kLights) SetFile(leds.Light(keyboard, light) + "/trigger", "[none] kbd-numlock\n");
  }
  SetFile(leds.Light(1, "scrolllock") + "/trigger", ConsoleTriggers("scrolllock"));
  host.reset();
  const struct {
    int keyboard;
    const char* light;
    std::string trigger;
  } expected[] = {
      {1, "capslock", "kbd-capslock"},
      {1, "numlock", "kbd-numlock"},
      {1, "scrolllock", ConsoleTriggers("scrolllock")},  // still attached: not written again
      {2, "capslock", "kbd-capslock"},
      {2, "numlock", "[none] kbd-numlock\n"},  // none then, none now
      {2, "scrolllock", "heartbeat"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(FileText(leds.Light(e.keyboard, e.light) + "/trigger"), e.trigger) << e.keyboard << e.light;
  }
}

// Brightness writes of the lights whose path holds goneLight fail with
// goneError, as writes to a keyboard that went away fail with ENODEV.
const char* goneLight = "";  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
int goneError = 0;           // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
// Counts the brightness writes of those lights; they fail from the
// goneFromWrite-th on (0: from the first).
int goneWrites = 0;     // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
int goneFromWrite = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

ssize_t FailingWrite(int fd, const void* data, size_t size, off_t offset) {
  char link[4096] = {};
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (*goneLight != '\0' && readlink(self.c_str(), link, sizeof link - 1) > 0 &&
      std::string(link).find(goneLight) != std::string::npos && ++goneWrites >= goneFromWrite) {
    errno = goneError;
    return -1;
  }
  return pwrite(fd, data, size, offset);
}

// A keyboard whose writes fail because it went away is dropped: the batch
// counts as taken, the others get it and every batch after it, and the host
// reports the keyboard gone. Any other failure is a refusal, as before.
TEST(LedClassHostTest, DropsAKeyboardThatWentAway) {
  const struct {
    int error;
    bool gone;
  } cases[] = {{ENODEV, true}, {ENXIO, true}, {ENOENT, true}, {EIO, false}, {EACCES, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    FakeLeds leds;
    for (const int keyboard : {1, 2, 3}) leds.AddKeyboard(keyboard);
    goneLight = "input2::numlock";
    goneError = c.error;
    std::unique_ptr<KeyboardHost> host = Open(leds, nullptr, FailingWrite);
    ASSERT_NE(host, nullptr);
    for (const uint16_t key : {kVkCapital, kVkNumLock, kVkScroll}) ASSERT_EQ(host->GetKeyState(key), 0);
    EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNone);
    const unsigned sent = Send(*host, {Down(kVkCapital), Down(kVkNumLock), Down(kVkScroll)});
    if (c.gone) {
      EXPECT_EQ(sent, 3u);
      EXPECT_EQ(host->CheckDisturbance(), Disturbance::kKeyboardGone);
      EXPECT_EQ(leds.Levels(1), "111");
      EXPECT_EQ(leds.Levels(3), "111");
      // The clean-up reaches the keyboards that are left.
      EXPECT_EQ(Send(*host, {Down(kVkNumLock), Down(kVkCapital)}), 2u);
      EXPECT_EQ(leds.Levels(1), "001");
      EXPECT_EQ(leds.Levels(3), "001");
      EXPECT_EQ(host->CheckDisturbance(), Disturbance::kKeyboardGone);
    } else {
      EXPECT_EQ(sent, 1u);
      EXPECT_NE(host->CheckDisturbance(), Disturbance::kKeyboardGone);
    }
    host.reset();
  }
  goneLight = "";
}

// A whole run through the driver whose key device goes away at the closing
// step, its last write: the keyboard left takes the closing batch and ends
// with every light off, but the run is no success, since the key device may
// never have seen the message end.
TEST(LedClassHostTest, AKeyboardGoneAtTheClosingStepEndsTheRunWithStatusOne) {
  const auto run = [](const FakeLeds& leds, CapturingConsole& console) {
    SimulatedDeviceSet devices;
    CallLog log;
    DriverEnvironment environment;
    environment.makeLibrary = [&]() -> std::unique_ptr<CVarnel> {
      return std::make_unique<SimulatedVarnel>(devices, log);
    };
    environment.openKeyboardHost = [&leds](const KeyboardHostRequest& request, std::string& whyNot) {
      LedClassHostPaths paths = leds.Paths();
      paths.write = FailingWrite;
      return OpenLedClassKeyboardHost(request, whyNot, paths);
    };
    environment.console = &console;
    return RunMorvane({"morvane", "4", "s", "0", "n", "1", "t"}, environment).status;
  };
  FakeLeds leds;
  leds.AddKeyboard(1);
  leds.AddKeyboard(2);
  goneLight = "input2::scrolllock";
  goneError = ENODEV;
  goneWrites = 0;
  goneFromWrite = INT_MAX;
  CapturingConsole whole;
  ASSERT_EQ(run(leds, whole), 0) << whole.err;
  const int closingWrite = goneWrites;
  ASSERT_GT(closingWrite, 77);
  EXPECT_EQ(leds.Levels(2), "000");

  for (const int keyboard : {1, 2}) {
    for (const char* light : kLights) SetFile(leds.Light(keyboard, light) + "/trigger", ConsoleTriggers(light));
  }
  goneWrites = 0;
  goneFromWrite = closingWrite;
  CapturingConsole cut;
  EXPECT_EQ(run(leds, cut), 1);
  EXPECT_EQ(cut.err, kKeyboardGoneMessage);
  EXPECT_EQ(goneWrites, closingWrite) << "nothing more written to the keyboard gone";
  EXPECT_EQ(leds.Levels(1), "000");
  EXPECT_EQ(leds.Levels(2), "001") << "the keyboard gone kept Scroll Lock from the last symbol";
  goneLight = "";
  goneFromWrite = 0;
}

// Scroll Lock changes that were none of the host's, as far as reading the
// lights back can tell: a change between two looks counts one, two changes
// count none.
TEST(LedClassHostTest, CountsStrayScrollLockChanges) {
  FakeLeds leds;
  leds.AddKeyboard(1);
  leds.AddKeyboard(2);
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  for (const uint16_t key : {kVkCapital, kVkNumLock, kVkScroll}) ASSERT_EQ(host->GetKeyState(key), 0);
  const std::string scroll1 = leds.Light(1, "scrolllock") + "/brightness";
  const std::string scroll2 = leds.Light(2, "scrolllock") + "/brightness";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, const char*>> changes;
    std::vector<KeyboardRecord> batch;
    int count;
  } steps[] = {
      {"the host's own change", {}, {Down(kVkScroll)}, 0},
      {"someone put it out", {{scroll1, "0\n"}, {scroll2, "0\n"}}, {}, 1},
      {"on keyboard 1 only", {{scroll1, "1\n"}}, {}, 2},
      {"twice between two looks", {{scroll2, "1\n"}, {scroll2, "0\n"}}, {}, 2},
      {"Caps Lock is no Scroll Lock", {{leds.Light(1, "capslock") + "/brightness", "1\n"}}, {}, 2},
      {"on and off again on keyboard 1", {{scroll1, "0\n"}}, {}, 3},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& [path, text] : step.changes) SetFile(path, text);
    if (!step.batch.empty()) {
      ASSERT_EQ(Send(*host, step.batch), step.batch.size());
    }
    EXPECT_EQ(host->StrayScrollChanges(), step.count);
  }
  EXPECT_EQ(host->CheckDisturbance(), Disturbance::kStrayChange);
}

// The clean-up's holds stand whole although the stop request is raised.
TEST(LedClassHostTest, HoldIsNotCutShortByAStop) {
  FakeLeds leds;
  leds.AddKeyboard(0);
  StopRequest stop;
  stop.Raise(130);
  std::unique_ptr<KeyboardHost> host = Open(leds, &stop);
  ASSERT_NE(host, nullptr);
  const auto before = std::chrono::steady_clock::now();
  host->Hold(40);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(40));
}

// The triggers go back only once the last batch has stood a step time, the
// step learned from the waits between batches; a stop does not shorten it.
TEST(LedClassHostTest, PutsTheTriggersBackOnceTheLastBatchStoodAStep) {
  FakeLeds leds;
  leds.AddKeyboard(0);
  StopRequest stop;
  std::unique_ptr<KeyboardHost> host = Open(leds, &stop);
  ASSERT_NE(host, nullptr);
  for (const uint16_t key : {kVkCapital, kVkNumLock, kVkScroll}) host->GetKeyState(key);
  ASSERT_EQ(Send(*host, {Down(kVkCapital), Down(kVkNumLock), Down(kVkScroll)}), 3u);
  host->Sleep(60);
  host->Sleep(60);
  stop.Raise(130);
  // Taken before the batch: its last write, from which the host counts,
  // comes after this and before the read-back that ends the call.
  const auto lastBatch = std::chrono::steady_clock::now();
  ASSERT_EQ(Send(*host, {Down(kVkCapital), Down(kVkNumLock), Down(kVkScroll)}), 3u);
  SetFile(leds.Light(0, "capslock") + "/trigger", "[none] kbd-capslock\n");
  host.reset();
  EXPECT_GE(std::chrono::steady_clock::now() - lastBatch, std::chrono::milliseconds(60));
  EXPECT_EQ(FileText(leds.Light(0, "capslock") + "/trigger"), "kbd-capslock");
}

// What the kernel lists in a lock light's trigger file once its trigger is
// detached.
// What the kernel lists in a lock light's trigger file with that trigger
// attached.
std::string KernelTriggers(const std::string& attached) {
  std::string text;
  for (const char* trigger : {"none", "kbd-capslock", "kbd-numlock", "kbd-scrolllock", "kbd-kanalock", "heartbeat"}) {
    text += (text.empty() ? "" : " ") + (trigger == attached ? "[" + attached + "]" : std::string(trigger));
  }
  return text + "\n";
}
std::string DetachedTriggers() { return KernelTriggers("none"); }

// The fixed name earlier versions kept their record under; still read.
std::string RecordPath(const FakeLeds& leds) { return leds.Record() + "/led-triggers"; }

// The records where this run keeps its own, sorted.
std::vector<std::string> Records(const FakeLeds& leds) {
  std::vector<std::string> records;
  if (!std::filesystem::exists(leds.OwnRecord())) return records;
  for (const auto& entry : std::filesystem::directory_iterator(leds.OwnRecord())) records.push_back(entry.path());
  std::sort(records.begin(), records.end());
  return records;
}

// As it opens, before any change, the host records the triggers it found,
// readable by the group (root's, in root's place, by root alone), and holds
// the record while it runs; it removes it at its end.
TEST(LedClassHostTest, RecordsTheTriggersWhileItRuns) {
  FakeLeds leds;
  leds.AddKeyboard(3);
  leds.AddKeyboard(11);
  SetFile(leds.Light(11, "numlock") + "/trigger", "none kbd-numlock [heartbeat]\n");
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Caveat(), "");
  const std::vector<std::string> records = Records(leds);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(FileText(records[0]),
            "input3::capslock kbd-capslock\ninput3::numlock kbd-numlock\ninput3::scrolllock kbd-scrolllock\n"
            "input11::capslock kbd-capslock\ninput11::numlock heartbeat\ninput11::scrolllock kbd-scrolllock\n");
  struct stat status {};
  ASSERT_EQ(stat(records[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, geteuid() == 0 ? 0600u : 0644u);
  // A second run meanwhile leaves the live run's record alone.
  std::unique_ptr<KeyboardHost> second = Open(leds);
  ASSERT_NE(second, nullptr);
  second->GetKeyState(kVkCapital);
  EXPECT_EQ(Records(leds).size(), 2u);
  second.reset();
  EXPECT_EQ(Records(leds), records);
  host.reset();
  EXPECT_TRUE(Records(leds).empty()) << "no file left behind";
}

// A run that cannot keep a record still runs, and says why it has none.
TEST(LedClassHostTest, ARunWithoutARecordSaysSo) {
  FakeLeds leds;
  leds.AddKeyboard(1);
  LedClassHostPaths paths = leds.Paths();
  paths.record += "/absent/run";
  paths.rootRecord += "/absent/root";
  std::string whyNot;
  std::unique_ptr<KeyboardHost> host = OpenLedClassKeyboardHost({}, whyNot, paths);
  ASSERT_NE(host, nullptr) << whyNot;
  const std::string own = OwnRecordPlace(paths).directory;
  // The group's folder missing: the command that makes it.
  const std::string make = geteuid() == 0 ? "" : " (sudo install -d -g morvane -m 3775 " + own + ")";
  EXPECT_EQ(host->Caveat(), "cannot record the lock lights' triggers in " + own +
                                " (No such file or directory): should this run be killed, the lights stop following "
                                "the lock keys until the next boot" +
                                make);
  host.reset();
  if (geteuid() == 0) {
    // Root's place open to others is no place for root's records.
    ASSERT_EQ(mkdir(leds.RootRecord().c_str(), 0755), 0);
    host = Open(leds);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Caveat(), "cannot record the lock lights' triggers in " + leds.RootRecord() +
                                  " (not root's alone: owner 0, mode 0755): should this run be killed, the lights "
                                  "stop following the lock keys until the next boot");
    return;
  }
  ASSERT_EQ(chmod(leds.Record().c_str(), 0775), 0);
  host = Open(leds);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Caveat(), leds.Record() +
                                " is not sticky: any member of the group morvane can remove this run's record of the "
                                "lock lights' triggers (sudo chmod 3775 " +
                                leds.Record() + ")");
}

// What a member of the group tries on a root run's records: reading and
// listing root's place, decoys at root's names in the group's directory,
// held locked, and 4096 files there. Returns what it managed of the first.
std::string MemberAttacksRootsRecords(const FakeLeds& leds) {
  std::string faults;
  std::error_code unreadable;
  if (std::filesystem::directory_iterator(leds.RootRecord(), unreadable) != std::filesystem::directory_iterator()) {
    faults += "listed root's place; ";
  }
  for (const char* prefix : {"led-triggers", "usb-power"}) {
    if (::open((leds.RootRecord() + "/" + prefix + ".0.0").c_str(), O_RDONLY | O_CLOEXEC) >= 0) {
      faults += std::string("read root's ") + prefix + " record; ";
    }
    // Decoys at root's names, held locked while the next run runs.
    for (int n = 0; n < 16; ++n) {
      const std::string decoy = leds.Record() + "/" + prefix + ".0." + std::to_string(n);
      SetFile(decoy, "input1::capslock none\n1-1 on\n");
      const int fd = ::open(decoy.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) faults += "no decoy held; ";
    }
  }
  for (int n = 0; n < 4096; ++n) SetFile(leds.Record() + "/crowd." + std::to_string(n), "");
  return faults;
}

// A run as root, through the LED files with a USB keyboard kept awake, is
// killed outright: it leaves the triggers detached, power/control "on" and
// its records in root's place. A member of the group cannot open or hold
// those records; it holds locks on decoys at root's names in the group's
// directory and crowds that with 4096 files. The next run as root puts the
// trigger and power/control back all the same, and ends with status 0.
TEST(LedClassHostTest, NoMemberKeepsTheNextRootRunFromPuttingBackAKilledOnesSettings) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, and root to act as a member";
  constexpr uid_t kMember = 54322;
  constexpr gid_t kGroup = 54320;
  FakeLeds leds;
  leds.AddKeyboard(1);
  ASSERT_EQ(chown(leds.Record().c_str(), 0, kGroup), 0);
  ASSERT_EQ(chmod(leds.Record().c_str(), 03775), 0);
  const std::string usb = leds.root() + "-usb/1-1";
  PlantFile(usb + "/power/control", "auto\n");
  PlantFile(usb + "/power/runtime_status", "active\n");
  PlantFile(usb + "/power/runtime_suspended_time", "0\n");
  const auto open = [&](const KeyboardHostRequest& request, std::string& whyNot) -> std::unique_ptr<KeyboardHost> {
    std::unique_ptr<KeyboardHost> host = OpenLedClassKeyboardHost(request, whyNot, leds.Paths());
    if (!host) return host;
    return WrapInSession(std::move(host), {}, {{usb, "1-1", "Keyboard"}}, leds.RootRecord());
  };
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    std::string whyNot;
    std::unique_ptr<KeyboardHost> host = open({}, whyNot);
    if (host != nullptr) host->GetKeyState(kVkCapital);
    // What writing 0 to the lights did in the kernel.
    for (const char* light : kLights) SetFile(leds.Light(1, light) + "/trigger", DetachedTriggers());
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_EQ(FileText(usb + "/power/control"), "on");
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(leds.RootRecord()), {}), 2);

  const ChildHoldingAsUser member(kMember, kGroup, {kGroup}, [&leds] { return MemberAttacksRootsRecords(leds); });
  EXPECT_EQ(member.said(), "");

  SimulatedDeviceSet devices;
  CallLog log;
  CapturingConsole console;
  DriverEnvironment environment;
  environment.makeLibrary = [&]() -> std::unique_ptr<CVarnel> {
    return std::make_unique<SimulatedVarnel>(devices, log);
  };
  environment.openKeyboardHost = open;
  environment.console = &console;
  EXPECT_EQ(RunMorvane({"morvane", "4", "s", "0", "n", "1", "t"}, environment).status, 0) << console.err;
  for (const char* light : kLights) {
    EXPECT_EQ(FileText(leds.Light(1, light) + "/trigger"), std::string("kbd-") + light) << light;
  }
  EXPECT_EQ(FileText(usb + "/power/control"), "auto");
  EXPECT_TRUE(std::filesystem::is_empty(leds.RootRecord())) << "the killed run's records are gone, and this run's";
  std::filesystem::remove_all(leds.root() + "-usb");
}

// A run killed outright leaves its record; the next run puts back the
// triggers it names before it looks at them, so that it finds and restores
// them too.
TEST(LedClassHostTest, TheNextRunPutsBackTheTriggersOfARunKilledOutright) {
  FakeLeds leds;
  leds.AddKeyboard(1);
  leds.AddKeyboard(2);
  SetFile(leds.Light(2, "scrolllock") + "/trigger", "none kbd-scrolllock [heartbeat]\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string whyNot;
    std::unique_ptr<KeyboardHost> host = OpenLedClassKeyboardHost({}, whyNot, leds.Paths());
    if (host != nullptr) host->GetKeyState(kVkCapital);
    // What writing 0 to the lights did in the kernel.
    for (const int keyboard : {1, 2}) {
      for (const char* light : kLights) SetFile(leds.Light(keyboard, light) + "/trigger", DetachedTriggers());
    }
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<std::string> left = Records(leds);
  ASSERT_EQ(left.size(), 1u);
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  // The name is this run's own record now, held by its live-run mark; the
  // killed run's is gone.
  EXPECT_EQ(Records(leds), left);
  const int reader = open(left[0].c_str(), O_RDONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  EXPECT_NE(fcntl(reader, F_OFD_SETLK, &lock), 0) << "a live run's record";
  close(reader);
  const struct {
    int keyboard;
    const char* light;
    const char* trigger;
  } expected[] = {
      {1, "capslock", "kbd-capslock"}, {1, "numlock", "kbd-numlock"}, {1, "scrolllock", "kbd-scrolllock"},
      {2, "capslock", "kbd-capslock"}, {2, "numlock", "kbd-numlock"}, {2, "scrolllock", "heartbeat"},
  };
  for (const auto& e : expected) {
    const std::string path = leds.Light(e.keyboard, e.light) + "/trigger";
    EXPECT_EQ(FileText(path), e.trigger) << e.keyboard << e.light;
    SetFile(path, KernelTriggers(e.trigger));
  }
  host.reset();
  // The next run records and restores what it found: the same triggers.
  host = Open(leds);
  ASSERT_NE(host, nullptr);
  host->GetKeyState(kVkCapital);
  for (const int keyboard : {1, 2}) {
    for (const char* light : kLights) SetFile(leds.Light(keyboard, light) + "/trigger", DetachedTriggers());
  }
  host.reset();
  for (const auto& e : expected) {
    EXPECT_EQ(FileText(leds.Light(e.keyboard, e.light) + "/trigger"), e.trigger) << e.keyboard << e.light;
  }
}

// The record's content is read back, so only lock lights among the LED class
// devices and triggers their trigger files list count; nothing in it is
// taken for a path.
TEST(LedClassHostTest, TakesOnlyLockLightsAndListedTriggersFromARecord) {
  FakeLeds leds;
  leds.AddKeyboard(1);
  leds.AddLight("input1::compose", "0\n", DetachedTriggers());
  for (const char* light : kLights) SetFile(leds.Light(1, light) + "/trigger", DetachedTriggers());
  std::filesystem::create_directories(leds.root() + "/elsewhere");
  SetFile(leds.root() + "/elsewhere/trigger", DetachedTriggers());
  SetFile(RecordPath(leds),
          "input1::capslock kbd-capslock\n"
          "input1::numlock no-such-trigger\n"
          "input1::scrolllock ../elsewhere\n"
          "input1::compose kbd-capslock\n"
          "../elsewhere kbd-capslock\n"
          "input1::capslock/../../elsewhere kbd-capslock\n"
          "input9::numlock kbd-numlock\n"
          "garbage\n");
  std::unique_ptr<KeyboardHost> host = Open(leds);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(FileText(leds.Light(1, "capslock") + "/trigger"), "kbd-capslock");
  EXPECT_EQ(FileText(leds.Light(1, "numlock") + "/trigger"), DetachedTriggers());
  EXPECT_EQ(FileText(leds.Light(1, "scrolllock") + "/trigger"), DetachedTriggers());
  EXPECT_EQ(FileText(leds.root() + "/input1::compose/trigger"), DetachedTriggers());
  EXPECT_EQ(FileText(leds.root() + "/elsewhere/trigger"), DetachedTriggers());
  EXPECT_FALSE(std::filesystem::exists(leds.root() + "/input9::numlock"));
  EXPECT_FALSE(std::filesystem::exists(RecordPath(leds)));

  // A record that is a link is not followed.
  SetFile(leds.root() + "/planted", "input1::numlock kbd-numlock\n");
  std::filesystem::create_symlink(leds.root() + "/planted", RecordPath(leds));
  host.reset();
  host = Open(leds);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(FileText(leds.Light(1, "numlock") + "/trigger"), DetachedTriggers());
  host.reset();

  // Only lights left with no trigger take one from a record: whoever wrote
  // it, reading it again changes nothing.
  SetFile(leds.Light(1, "numlock") + "/trigger", KernelTriggers("heartbeat"));
  SetFile(RecordPath(leds), "input1::numlock kbd-numlock\ninput1::scrolllock kbd-scrolllock\n");
  host = Open(leds);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(FileText(leds.Light(1, "numlock") + "/trigger"), KernelTriggers("heartbeat"));
  EXPECT_EQ(FileText(leds.Light(1, "scrolllock") + "/trigger"), "kbd-scrolllock");
}

StopRequest* alarmStop = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void RaiseStop(int /*signal*/) { alarmStop->Raise(130); }

// A wait ends once the stop request is raised, before it or by a signal
// handler during it; an hour's wait would fail the test by its time limit.
TEST(LedClassHostTest, SleepEndsWhenStopIsRaised) {
  FakeLeds leds;
  leds.AddKeyboard(0);
  StopRequest stop;
  std::unique_ptr<KeyboardHost> host = Open(leds, &stop);
  ASSERT_NE(host, nullptr);
  alarmStop = &stop;
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = RaiseStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 50000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  host->Sleep(3'600'000);
  EXPECT_TRUE(stop.Raised());
  host->Sleep(3'600'000);
  sigaction(SIGALRM, &previous, nullptr);
  alarmStop = nullptr;
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Three keyboards, two of one make: --keyboard chooses by name or path, and
// the host signals those alone. The others' lights, triggers and USB power
// stay as they were from the opening to the end, and the run keeps no record
// (it puts no trigger back).
TEST(LedClassHostTest, SignalsOnlyTheKeyboardsTheWordsChoose) {
  struct Case {
    std::vector<std::string> words;
    std::vector<int> chosen;
    const char* route;
  } cases[] = {
      {{"qemu"}, {5, 6}, "through the keyboard LED files of 'QEMU USB Keyboard' and 'QEMU USB Keyboard'"},
      {{"I8042"}, {3}, "through the keyboard LED files of 'AT Translated Set 2 keyboard'"},
      {{"Keyboard_2-event"}, {6}, "through the keyboard LED files of 'QEMU USB Keyboard'"},
      {{"event3", "by-id/usb-QEMU_QEMU_USB_Keyboard_1"}, {3, 5}, nullptr},
      {{"bluetooth"}, {}, nullptr},
      {{"input4"}, {}, nullptr},  // no keyboard of that number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    InputTree tree;
    tree.Add({3, "AT Translated Set 2 keyboard", "7", true, 3, {}, {"platform-i8042-serio-0-event-kbd"}});
    tree.Add({5, "QEMU USB Keyboard", "7", true, 5, {"usb-QEMU_QEMU_USB_Keyboard_1-event-kbd"}, {}});
    tree.Add({6, "QEMU USB Keyboard", "7", true, 6, {"usb-QEMU_QEMU_USB_Keyboard_2-event-kbd"}, {}});
    const std::string record = tree.Leds() + "-run";
    std::filesystem::create_directory(record);
    chmod(record.c_str(), 03775);
    LedClassHostPaths paths;
    paths.leds = tree.Leds();
    paths.record = record;
    paths.inputs = tree.Inputs();
    paths.devices = tree.Devices();
    std::map<int, std::string> triggersBefore;
    for (const int input : {3, 5, 6}) triggersBefore[input] = tree.Triggers(input);
    // A member's run over every keyboard, killed outright: its record may
    // name the other keyboards, so a choosing run neither reads nor removes
    // it; a run over every keyboard puts it back.
    const std::string killed = record + "/" + RecordName(LedTriggerRecords(), 1000, 0);
    const std::string killedText = FormatRecord({{"input3::capslock", "heartbeat"}}, LedTriggerRecords());
    PlantFile(killed, killedText);
    std::string whyNot;
    std::unique_ptr<KeyboardHost> host = OpenLedClassKeyboardHost({nullptr, c.words}, whyNot, paths);
    EXPECT_EQ(FileText(killed), killedText);
    if (c.chosen.empty()) {
      EXPECT_EQ(host, nullptr);
      EXPECT_EQ(whyNot, "no keyboard with lock lights has '" + c.words[0] +
                            "' in its name or path (morvane keyboards lists them)");
      std::filesystem::remove_all(record);
      continue;
    }
    ASSERT_NE(host, nullptr) << whyNot;
    if (c.route != nullptr) {
      EXPECT_STREQ(host->Route(), c.route);
    }
    host->GetKeyState(kVkCapital);
    EXPECT_EQ(Send(*host, {Down(kVkCapital), Up(kVkCapital), Down(kVkScroll), Up(kVkScroll)}), 4u);
    std::string recorded;
    for (const auto& entry : std::filesystem::directory_iterator(record)) {
      if (entry.path() != killed) recorded += FileText(entry.path());
    }
    // Putting a console trigger back would set every keyboard's light: the
    // run keeps none of them, and says so.
    EXPECT_EQ(recorded, "");
    EXPECT_NE(host->Caveat().find("stay off the console's lock keys after the run"), std::string::npos);
    for (const int input : {3, 5, 6}) {
      const bool chosen = std::find(c.chosen.begin(), c.chosen.end(), input) != c.chosen.end();
      EXPECT_EQ(tree.Levels(input), chosen ? "101" : "000") << input;
      // A chosen light that was written 0 lost its trigger (as in the
      // kernel, the stand-in's own writes aside); the others keep theirs.
      if (!chosen) {
        EXPECT_EQ(tree.Triggers(input), triggersBefore[input]) << input;
      }
    }
    host.reset();
    for (const int input : {3, 5, 6}) EXPECT_EQ(tree.Triggers(input), triggersBefore[input]) << input;
    EXPECT_EQ(FileText(killed), killedText);
    std::filesystem::remove_all(record);
  }
}

}  // namespace
}  // namespace morvane
