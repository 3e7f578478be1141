#include "platform/linux/usb_power.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "testing/test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A stand-in for the parts of sysfs the tool reads: devices/ with the device
// directories, class/leds/ with links into them, as the kernel lays them out.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvane-sysfs-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(Leds());
    fs::create_directories(Devices());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Leds() const { return root_ / "class" / "leds"; }
  fs::path Devices() const { return root_ / "devices"; }
  UsbPowerPaths Paths() const { return {Leds().string(), Devices().string()}; }

  // A USB device with its power files; returns its directory.
  fs::path UsbDevice(const std::string& port, const std::string& product, const std::string& control) {
    const fs::path bus = Devices() / "pci0000:00" / "0000:00:04.0" / ("usb" + port.substr(0, port.find('-')));
    PlantFile(bus / "busnum", "1\n");  // the root hub, which is no keyboard
    PlantFile(bus / "power" / "control", "auto\n");
    fs::path device = bus;
    for (size_t dot = port.find('.'); dot != std::string::npos; dot = port.find('.', dot + 1)) {
      device /= port.substr(0, dot);  // the hubs on the way
    }
    device /= port;
    PlantFile(device / "busnum", "1\n");
    PlantFile(device / "devnum", "2\n");
    if (!product.empty()) PlantFile(device / "product", product);
    PlantFile(device / "power" / "control", control + "\n");
    PlantFile(device / "power" / "autosuspend_delay_ms", "2000\n");
    PlantFile(device / "power" / "runtime_status", "active\n");
    PlantFile(device / "power" / "runtime_suspended_time", "0\n");
    return device;
  }

  // An input device with the three lock lights under parent, linked from
  // class/leds as the kernel does.
  void Keyboard(const fs::path& parent, int input) {
    const std::string name = "input" + std::to_string(input);
    for (const char* light : {"capslock", "numlock", "scrolllock"}) {
      const fs::path led = parent / "input" / name / (name + "::" + light);
      PlantFile(led / "brightness", "0\n");
      fs::create_directory_symlink(led, Leds() / (name + "::" + light));
    }
  }

  fs::path root_;
};

TEST_F(FakeSysfs, FindsTheUsbDeviceOfEachKeyboardOnce) {
  const fs::path qemu = UsbDevice("1-1", "QEMU USB Keyboard\n", "auto");
  Keyboard(qemu / "1-1:1.0" / "0003:0627:0001.0001", 3);
  const fs::path hubbed = UsbDevice("3-2.4", "Key\x1b[31m device\n", "on");
  // Two input devices of one keyboard (two interfaces).
  Keyboard(hubbed / "3-2.4:1.0" / "0003:1234:5678.0002", 5);
  Keyboard(hubbed / "3-2.4:1.1" / "0003:1234:5678.0003", 6);
  // A PS/2 keyboard and a uinput stand-in have no USB device.
  Keyboard(Devices() / "platform" / "i8042" / "serio0", 1);
  Keyboard(Devices() / "virtual", 9);
  // A class entry that leads out of devices is no LED's.
  const fs::path outside = root_ / "elsewhere" / "1-9" / "input" / "input7" / "input7::capslock";
  PlantFile(outside.parent_path().parent_path().parent_path() / "busnum", "1\n");
  PlantFile(outside.parent_path().parent_path().parent_path() / "power" / "control", "auto\n");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, Leds() / "input7::capslock");
  // Other lights are not looked at.
  fs::create_directory_symlink(qemu, Leds() / "phy0-led");

  const std::vector<UsbKeyboard> keyboards = FindUsbKeyboards(Paths());
  ASSERT_EQ(keyboards.size(), 2u);
  EXPECT_EQ(keyboards[0].port, "1-1");
  EXPECT_EQ(keyboards[0].directory, fs::canonical(qemu).string());
  EXPECT_EQ(keyboards[0].product, "QEMU USB Keyboard");
  EXPECT_EQ(keyboards[1].port, "3-2.4");
  EXPECT_EQ(keyboards[1].product, "Key\\x1b[31m device") << "no control characters from a device's descriptor";
  EXPECT_EQ(DescribeUsbKeyboard(keyboards[0]), "QEMU USB Keyboard on USB 1-1");
  EXPECT_EQ(DescribeUsbKeyboard({"/x", "2-1", ""}), "the keyboard on USB 2-1");
  EXPECT_EQ(KeepAwakeCommand(keyboards),
            "echo on | sudo tee /sys/bus/usb/devices/1-1/power/control /sys/bus/usb/devices/3-2.4/power/control");

  // --keyboard: only the chosen keyboards' USB devices, and none when none
  // is chosen any more (unplugged meanwhile), never every one.
  const struct {
    std::vector<int> inputs;
    std::vector<std::string> ports;
  } chosen[] = {{{6}, {"3-2.4"}}, {{3, 1}, {"1-1"}}, {{1, 9}, {}}, {{}, {}}};
  for (const auto& c : chosen) {
    UsbPowerPaths paths = Paths();
    paths.onlyInputs = c.inputs;
    std::vector<std::string> ports;
    for (const UsbKeyboard& keyboard : FindUsbKeyboards(paths)) ports.push_back(keyboard.port);
    EXPECT_EQ(ports, c.ports) << c.inputs.size();
  }
}

TEST_F(FakeSysfs, NoKeyboardsWhereThereIsNoSysfs) {
  EXPECT_TRUE(FindUsbKeyboards(Paths()).empty());
  EXPECT_TRUE(FindUsbKeyboards({(root_ / "none").string(), Devices().string()}).empty());
  Keyboard(UsbDevice("1-1", "", "auto") / "1-1:1.0", 3);
  EXPECT_TRUE(FindUsbKeyboards({Leds().string(), (root_ / "none").string()}).empty());
}

TEST_F(FakeSysfs, AUsbDeviceNeedsItsOwnFilesNotLinks) {
  const fs::path device = UsbDevice("1-1", "", "auto");
  Keyboard(device / "1-1:1.0", 3);
  fs::remove(device / "power" / "control");
  fs::create_symlink(root_ / "elsewhere-control", device / "power" / "control");
  EXPECT_TRUE(FindUsbKeyboards(Paths()).empty());
}

TEST_F(FakeSysfs, ReadsAndWritesThePowerFiles) {
  const fs::path device = UsbDevice("1-1", "", "auto");
  UsbPowerState state = ReadUsbPower(device.string());
  EXPECT_EQ(state.control, "auto");
  EXPECT_EQ(state.autosuspendMs, 2000);
  EXPECT_EQ(state.runtimeStatus, "active");
  EXPECT_EQ(state.suspendedMs, 0u);
  EXPECT_TRUE(MaySuspend(state));

  EXPECT_EQ(WriteUsbPowerControl(device.string(), "on"), 0);
  EXPECT_EQ(FileText(device / "power" / "control"), "on");
  EXPECT_FALSE(MaySuspend(ReadUsbPower(device.string())));

  // Files that say nothing usable.
  PlantFile(device / "power" / "autosuspend_delay_ms", "soon\n");
  PlantFile(device / "power" / "runtime_suspended_time", "-5\n");
  fs::remove(device / "power" / "runtime_status");
  state = ReadUsbPower(device.string());
  EXPECT_FALSE(state.autosuspendMs.has_value());
  EXPECT_FALSE(state.suspendedMs.has_value());
  EXPECT_EQ(state.runtimeStatus, "");
  EXPECT_NE(WriteUsbPowerControl((root_ / "none").string(), "on"), 0);
}

TEST(UsbPowerTest, WhenAKeyboardMaySuspendAndWhenItSlept) {
  struct Case {
    const char* what = "";
    UsbPowerState state;
    bool maySuspend = false;
  };
  const Case cases[] = {
      {"auto", {"auto", 2000, "active", 0}, true},
      {"auto, no delay file", {"auto", std::nullopt, "active", 0}, true},
      {"auto with a negative delay never suspends", {"auto", -1, "active", 0}, false},
      {"on", {"on", 2000, "active", 0}, false},
      {"unreadable", {"", 2000, "active", 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MaySuspend(c.state), c.maySuspend) << c.what;

  struct SleepCase {
    const char* what = "";
    UsbPowerState before;
    UsbPowerState now;
    bool slept = false;
  };
  const SleepCase sleeps[] = {
      {"awake throughout", {"auto", 2000, "active", 100}, {"auto", 2000, "active", 100}, false},
      {"suspended now", {"auto", 2000, "active", 100}, {"auto", 2000, "suspended", 100}, true},
      {"going to sleep", {"auto", 2000, "active", 100}, {"auto", 2000, "suspending", 100}, true},
      {"slept and woke again", {"auto", 2000, "active", 100}, {"auto", 2000, "active", 2150}, true},
      {"waking", {"auto", 2000, "active", 100}, {"auto", 2000, "resuming", 100}, false},
      {"no time before", {"auto", 2000, "active", std::nullopt}, {"auto", 2000, "active", 2150}, false},
      {"no runtime power management", {"on", 2000, "unsupported", 0}, {"on", 2000, "unsupported", 0}, false},
  };
  for (const SleepCase& c : sleeps) EXPECT_EQ(Slept(c.before, c.now), c.slept) << c.what;
}

}  // namespace
}  // namespace morvane
