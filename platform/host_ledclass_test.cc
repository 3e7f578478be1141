#include "platform/host_ledclass.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace morvane {
namespace {

KeyboardRecord Down(uint16_t virtualKey) { return KeyRecord(virtualKey, false); }
KeyboardRecord Up(uint16_t virtualKey) { return KeyRecord(virtualKey, true); }

unsigned Send(KeyboardHost& host, const std::vector<KeyboardRecord>& records) {
  return host.SendInput(static_cast<unsigned>(records.size()), records.data(),
                        static_cast<int>(sizeof(KeyboardRecord)));
}

constexpr const char* kLights[] = {"capslock", "numlock", "scrolllock"};

// What the kernel lists in a lock light's trigger file, with the console's
// trigger for that lock attached.
std::string ConsoleTriggers(const std::string& light) {
  std::string text = "none";
  for (const char* name : kLights) {
    const std::string trigger = std::string("kbd-") + name;
    text += " " + (name == light ? "[" + trigger + "]" : trigger);
  }
  return text + " kbd-kanalock\n";
}

void SetFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stand-in for /sys/class/leds: a directory per light, with brightness and
// trigger as plain files. The host keeps its brightness files open, so the
// tests change them in place, as the kernel would.
class FakeLeds {
 public:
  FakeLeds() {
    char pattern[] = "/tmp/morvane-leds-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~FakeLeds() { std::filesystem::remove_all(root_); }
  FakeLeds(const FakeLeds&) = delete;
  FakeLeds& operator=(const FakeLeds&) = delete;

  const std::string& root() const { return root_; }
  LedClassHostPaths Paths() const { return {root_}; }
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

std::unique_ptr<KeyboardHost> Open(const FakeLeds& leds, const StopRequest* stop = nullptr) {
  std::string whyNot;
  std::unique_ptr<KeyboardHost> host = OpenLedClassKeyboardHost(whyNot, leds.Paths(), stop);
  EXPECT_NE(host, nullptr) << whyNot;
  return host;
}

TEST(OpenLedClassKeyboardHostTest, ExplainsWhyThereIsNoHost) {
  FakeLeds leds;
  std::string whyNot;
  LedClassHostPaths missing = leds.Paths();
  missing.leds += "/absent";
  EXPECT_EQ(OpenLedClassKeyboardHost(whyNot, missing), nullptr);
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
  EXPECT_EQ(OpenLedClassKeyboardHost(whyNot, leds.Paths()), nullptr);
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
  EXPECT_EQ(OpenLedClassKeyboardHost(whyNot, leds.Paths()), nullptr);
  EXPECT_EQ(whyNot, "cannot write the keyboard lock lights " + leds.Light(9, "scrolllock") + "/trigger, " +
                        leds.Light(12, "numlock") + "/brightness (Is a directory)");

  // A keyboard whose lights are leaving is no keyboard to miss.
  std::filesystem::remove_all(leds.Light(9, "capslock"));
  std::filesystem::create_directory(leds.Light(9, "capslock"));
  std::filesystem::remove_all(leds.Light(12, "scrolllock"));
  std::filesystem::create_directory(leds.Light(12, "scrolllock"));
  whyNot.clear();
  EXPECT_NE(OpenLedClassKeyboardHost(whyNot, leds.Paths()), nullptr) << whyNot;
}

TEST(DescribeLightFailuresTest, NamesTheGroupWhenPermissionWasMissing) {
  EXPECT_EQ(DescribeLightFailures({{"/sys/class/leds/input3::capslock/brightness", EACCES},
                                   {"/sys/class/leds/input3::numlock/trigger", EIO},
                                   {"/sys/class/leds/input5::capslock/brightness", EACCES}}),
            "cannot write the keyboard lock lights /sys/class/leds/input3::capslock/brightness, "
            "/sys/class/leds/input5::capslock/brightness (Permission denied); "
            "/sys/class/leds/input3::numlock/trigger (Input/output error); join the group morvane (installed with "
            "the morvane package's udev rule) and log in again");
  EXPECT_EQ(DescribeLightFailures({{"/sys/class/leds/input3::capslock/brightness", EROFS}}),
            "cannot write the keyboard lock lights /sys/class/leds/input3::capslock/brightness (Read-only file "
            "system)");
}

TEST(AttachedTriggerTest, IsTheBracketedEntry) {
  const struct {
    const char* text;
    const char* trigger;
  } cases[] = {
      {"none kbd-scrolllock [kbd-capslock] kbd-numlock\n", "kbd-capslock"},
      {"[none] kbd-capslock\n", "none"},
      {"none kbd-capslock heartbeat [timer]", "timer"},
      {"none kbd-capslock\n", ""},
      {"none [kbd-capslock\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AttachedTrigger(c.text), c.trigger) << c.text;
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
  EXPECT_EQ(host->GetKeyState(VK_CAPITAL), 0);
  EXPECT_EQ(host->GetKeyState(VK_NUMLOCK), 1);
  EXPECT_EQ(host->GetKeyState(VK_SCROLL), 1);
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
  ASSERT_EQ(host->GetKeyState(VK_NUMLOCK), 1);

  const struct {
    const char* name;
    std::vector<KeyboardRecord> records;
    unsigned sent;
    const char* levels;  // of both keyboards, Caps Num Scroll
  } batches[] = {
      {"clearing", {Down(VK_NUMLOCK)}, 1, "000"},
      {"key-ups", {Up(VK_CAPITAL), Up(VK_NUMLOCK), Up(VK_SCROLL)}, 3, "000"},
      {"start pattern", {Down(VK_CAPITAL), Down(VK_NUMLOCK), Down(VK_SCROLL)}, 3, "111"},
      {"symbol", {Down(VK_SCROLL), Down(VK_NUMLOCK)}, 2, "100"},
      {"the same lock twice", {Down(VK_CAPITAL), Up(VK_CAPITAL), Down(VK_CAPITAL)}, 3, "100"},
      {"a key that is no lock key ends the batch", {Down(VK_SCROLL), Down(0x41), Down(VK_CAPITAL)}, 1, "101"},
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
  EXPECT_EQ(Send(*host, {Up(VK_NUMLOCK), Up(VK_SCROLL)}), 2u);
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
  for (const uint16_t key : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) ASSERT_EQ(host->GetKeyState(key), 1) << key;
  // Keyboard 2 took the whole batch; keyboard 7 refused its second write.
  EXPECT_EQ(Send(*host, {Down(VK_CAPITAL), Down(VK_SCROLL), Down(VK_NUMLOCK)}), 1u);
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
    for (const uint16_t key : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) host->GetKeyState(key);
    ASSERT_EQ(Send(*host, {Down(VK_CAPITAL), Down(VK_SCROLL)}), 2u);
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
  for (const uint16_t key : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) ASSERT_EQ(host->GetKeyState(key), 0);
  ASSERT_EQ(Send(*host, {Down(VK_CAPITAL), Down(VK_NUMLOCK), Down(VK_SCROLL)}), 3u);
  EXPECT_EQ(host->CheckDisturbance(), Disturbance::kNone) << "one level for both";
  ASSERT_EQ(Send(*host, {Down(VK_NUMLOCK)}), 1u);
  ASSERT_EQ(Send(*host, {Down(VK_SCROLL), Down(VK_NUMLOCK)}), 2u);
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
