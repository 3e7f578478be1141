#include "platform/linux/host_evdev.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/input_tree.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

KeyboardRecord NotKeyboard(uint16_t virtualKey) {
  KeyboardRecord record = Down(virtualKey);
  record.type = 0;
  return record;
}

struct LedChange {
  int led;
  int value;
};

struct BuildCase {
  const char* name;
  LockLevels before;
  std::vector<KeyboardRecord> records;
  std::vector<LedChange> changes;  // each followed by a SYN_REPORT
  LockLevels after;
  unsigned accepted;
};

TEST(BuildLedWriteTest, FlipsLocksOfKeyDownRecordsInRecordOrder) {
  const BuildCase cases[] = {
      {"start pattern from all off",
       {false, false, false},
       {Down(kVkCapital), Down(kVkNumLock), Down(kVkScroll)},
       {{LED_CAPSL, 1}, {LED_NUML, 1}, {LED_SCROLLL, 1}},
       {true, true, true},
       3},
      {"symbol batch, Scroll first",
       {true, false, true},
       {Down(kVkScroll), Down(kVkCapital), Down(kVkNumLock)},
       {{LED_SCROLLL, 0}, {LED_CAPSL, 0}, {LED_NUML, 1}},
       {false, true, false},
       3},
      {"key-up records change nothing",
       {true, false, true},
       {Up(kVkScroll), Up(kVkCapital), Up(kVkNumLock)},
       {},
       {true, false, true},
       3},
      {"the same lock twice flips it back",
       {false, true, false},
       {Down(kVkNumLock), Up(kVkNumLock), Down(kVkNumLock)},
       {{LED_NUML, 0}, {LED_NUML, 1}},
       {false, true, false},
       3},
      {"a key that is no lock key ends the batch",
       {false, false, false},
       {Down(kVkScroll), Down(0x41), Down(kVkCapital)},
       {{LED_SCROLLL, 1}},
       {false, false, true},
       1},
      {"a record that is no keyboard record ends the batch",
       {false, false, false},
       {NotKeyboard(kVkCapital), Down(kVkNumLock)},
       {},
       {false, false, false},
       0},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    LockLevels levels = c.before;
    const LedWrite write = BuildLedWrite(c.records.data(), static_cast<unsigned>(c.records.size()), levels);
    EXPECT_EQ(write.accepted, c.accepted);
    ASSERT_EQ(write.events.size(), 2 * c.changes.size());
    for (size_t i = 0; i < c.changes.size(); ++i) {
      const input_event& led = write.events[2 * i];
      const input_event& syn = write.events[2 * i + 1];
      EXPECT_EQ(led.type, EV_LED) << i;
      EXPECT_EQ(led.code, c.changes[i].led) << i;
      EXPECT_EQ(led.value, c.changes[i].value) << i;
      EXPECT_EQ(syn.type, EV_SYN) << i;
      EXPECT_EQ(syn.code, SYN_REPORT) << i;
    }
    EXPECT_EQ(levels.caps, c.after.caps);
    EXPECT_EQ(levels.num, c.after.num);
    EXPECT_EQ(levels.scroll, c.after.scroll);
  }
}

TEST(RecordsWrittenTest, CountsRecordsWhoseEventsAllWentOut) {
  LockLevels levels;
  const KeyboardRecord records[] = {Up(kVkScroll), Down(kVkCapital), Down(kVkNumLock), Up(kVkCapital)};
  const LedWrite write = BuildLedWrite(records, 4, levels);
  ASSERT_EQ(write.events.size(), 4u);
  const struct {
    size_t eventsWritten;
    unsigned records;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(RecordsWritten(write, c.eventsWritten), c.records) << c.eventsWritten << " events written";
  }
}

TEST(DescribeOpenFailuresTest, NamesTheDevicesAndThatRootIsNeededWhenPermissionWasMissing) {
  EXPECT_EQ(
      DescribeOpenFailures({{"/dev/input/event0", EACCES}, {"/dev/input/event2", EIO}, {"/dev/input/event3", EACCES}}),
      "cannot open for reading and writing: /dev/input/event0, /dev/input/event3 (Permission denied); "
      "/dev/input/event2 (Input/output error); writing the keyboard indicators through the event devices needs root");
  EXPECT_EQ(DescribeOpenFailures({{"/dev/input/event5", EISDIR}}),
            "cannot open for reading and writing: /dev/input/event5 (Is a directory)");
}

// A stand-in for /dev/input and /sys/class/input. Nothing in it is an input
// device: regular files fail libevdev's queries, directories fail to open.
class FakeInputTree {
 public:
  FakeInputTree() {
    char pattern[] = "/tmp/morvane-evdev-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(Devices());
    std::filesystem::create_directories(Classes());
  }
  ~FakeInputTree() { std::filesystem::remove_all(root_); }
  FakeInputTree(const FakeInputTree&) = delete;
  FakeInputTree& operator=(const FakeInputTree&) = delete;

  std::string Devices() const { return root_ + "/dev"; }
  std::string Classes() const { return root_ + "/class"; }
  EvdevHostPaths Paths() const { return {Devices(), Classes()}; }

  // The Add functions change the tree on disk, which is what this object stands for.
  // NOLINTNEXTLINE(readability-make-member-function-const)
  void AddFile(const std::string& name) { std::ofstream(Devices() + "/" + name) << "not a device"; }
  // A node that cannot be opened; ledBitmap is its sysfs LED capability
  // text, or null for none readable.
  // NOLINTNEXTLINE(readability-make-member-function-const)
  void AddUnopenable(const std::string& name, const char* ledBitmap) {
    std::filesystem::create_directories(Devices() + "/" + name);
    if (!ledBitmap) return;
    std::filesystem::create_directories(Classes() + "/" + name + "/device/capabilities");
    std::ofstream(Classes() + "/" + name + "/device/capabilities/led") << ledBitmap << "\n";
  }

 private:
  std::string root_;
};

TEST(OpenEvdevKeyboardHostTest, ExplainsWhyThereIsNoHost) {
  FakeInputTree tree;
  std::string whyNot;
  EvdevHostPaths missing = tree.Paths();
  missing.devices += "/absent";
  EXPECT_EQ(OpenEvdevKeyboardHost({}, whyNot, missing), nullptr);
  EXPECT_EQ(whyNot, "no input event devices: cannot read " + missing.devices + " (No such file or directory)");

  // Files that are no input devices, names that are no event devices, and
  // devices whose capabilities show no full set of lock indicators are passed
  // over.
  tree.AddFile("event0");
  tree.AddFile("mice");
  tree.AddFile("eventual");
  tree.AddUnopenable("event7", "0");
  tree.AddUnopenable("event8", "3");  // Caps and Num, no Scroll
  whyNot.clear();
  EXPECT_EQ(OpenEvdevKeyboardHost({}, whyNot, tree.Paths()), nullptr);
  EXPECT_EQ(whyNot, "no keyboard with Caps Lock, Num Lock and Scroll Lock indicators in " + tree.Devices());

  // Devices that have, or may have, the indicators but cannot be opened end
  // the run, in the order of their numbers.
  tree.AddUnopenable("event12", "1f");
  tree.AddUnopenable("event9", nullptr);
  tree.AddUnopenable("event10", "7");
  whyNot.clear();
  EXPECT_EQ(OpenEvdevKeyboardHost({}, whyNot, tree.Paths()), nullptr);
  EXPECT_EQ(whyNot, "cannot open for reading and writing: " + tree.Devices() + "/event9, " + tree.Devices() +
                        "/event10, " + tree.Devices() + "/event12 (Is a directory)");
}

// With --keyboard words only the chosen keyboards' event devices are opened:
// another keyboard's device that would refuse the run is never tried.
TEST(OpenEvdevKeyboardHostTest, OpensOnlyTheChosenKeyboards) {
  InputTree tree;
  tree.Add({3, "AT Translated Set 2 keyboard", "7", false, 3, {}, {"platform-i8042-serio-0-event-kbd"}});
  tree.Add({5, "QEMU USB Keyboard", "7", false, 5, {"usb-QEMU-event-kbd"}, {}});
  std::filesystem::remove(tree.Devices() + "/event3");
  std::filesystem::create_directory(tree.Devices() + "/event3");  // cannot be opened for writing
  EvdevHostPaths paths;
  paths.devices = tree.Devices();
  paths.classes = tree.Inputs();
  paths.console = "";
  std::string whyNot;
  EXPECT_EQ(OpenEvdevKeyboardHost({}, whyNot, paths), nullptr);
  EXPECT_NE(whyNot.find("/event3 (Is a directory)"), std::string::npos) << whyNot;
  // event5 is a plain file here, no input device: the host then finds no
  // keyboard, but never touched event3.
  EXPECT_EQ(OpenEvdevKeyboardHost({nullptr, {"by-id/usb-qemu"}}, whyNot, paths), nullptr);
  EXPECT_EQ(whyNot, "no keyboard with Caps Lock, Num Lock and Scroll Lock indicators in " + tree.Devices());
  EXPECT_EQ(OpenEvdevKeyboardHost({nullptr, {"pedal"}}, whyNot, paths), nullptr);
  EXPECT_EQ(whyNot, "no keyboard with indicators has 'pedal' in its name or path (morvane keyboards lists them)");
}

}  // namespace
}  // namespace morvane
