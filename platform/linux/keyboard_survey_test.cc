#include "platform/linux/keyboard_survey.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/input_tree.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

KeyboardSurveyPaths PathsOf(const InputTree& tree, bool evdevHost) {
  KeyboardSurveyPaths paths;
  paths.inputs = tree.Inputs();
  paths.leds = tree.Leds();
  paths.devices = tree.Devices();
  paths.evdevHost = evdevHost;
  return paths;
}

// A laptop's keyboard, a USB keyboard, a keyboard that lacks Scroll Lock, a
// mouse (no lock light at all), and one whose lights are not in the LED
// class (input-leds missing).
void PlantMachine(InputTree& tree) {
  tree.Add({3, "AT Translated Set 2 keyboard", "7", true, 3, {}, {"platform-i8042-serio-0-event-kbd"}});
  tree.Add({5,
            "QEMU USB Keyboard",
            "1f",
            true,
            5,
            {"usb-QEMU_QEMU_USB_Keyboard_42-event-kbd"},
            {"pci-usb-0:1:1.0-event-kbd"}});
  tree.Add({6, "Half\x01Lit\nBoard", "3", true, 6, {"usb-Half\x1b[2JLit"}, {}});
  tree.Add({7, "ImPS/2 Mouse", "0", false, 7, {}, {}});
  tree.Add({9, "No Class Lights", "7", false, -1, {}, {}});
  // An unrelated link and a non-link in by-id.
  PlantFile(tree.Devices() + "/by-id/plain-file", "");
  std::filesystem::create_symlink("../event77", tree.Devices() + "/by-id/usb-other-event-kbd");
}

TEST(SurveyKeyboardsTest, ListsEveryKeyboardWithALockLight) {
  InputTree tree;
  PlantMachine(tree);
  const std::vector<ListedKeyboard> keyboards = SurveyKeyboards(PathsOf(tree, false));
  ASSERT_EQ(keyboards.size(), 4u);
  EXPECT_EQ(keyboards[0].input, "input3");
  EXPECT_EQ(keyboards[0].name, "AT Translated Set 2 keyboard");
  EXPECT_EQ(keyboards[0].eventDevice, tree.Devices() + "/event3");
  EXPECT_EQ(keyboards[0].stablePaths,
            std::vector<std::string>{tree.Devices() + "/by-path/platform-i8042-serio-0-event-kbd"});
  EXPECT_TRUE(keyboards[0].hasLockLights);
  EXPECT_EQ(keyboards[1].stablePaths,
            (std::vector<std::string>{tree.Devices() + "/by-id/usb-QEMU_QEMU_USB_Keyboard_42-event-kbd",
                                      tree.Devices() + "/by-path/pci-usb-0:1:1.0-event-kbd"}));
  EXPECT_EQ(keyboards[2].name, "Half\\x01Lit\\x0aBoard");  // what a terminal shows as it is
  EXPECT_EQ(keyboards[2].stablePaths, std::vector<std::string>{tree.Devices() + "/by-id/usb-Half\\x1b[2JLit"});
  EXPECT_FALSE(keyboards[2].hasLockLights);
  EXPECT_EQ(keyboards[2].right, SignalRight::kNone);
  EXPECT_EQ(keyboards[3].input, "input9");
  EXPECT_EQ(keyboards[3].eventDevice, "");
}

TEST(SurveyKeyboardsTest, SaysWhichHostCouldSignalEach) {
  InputTree tree;
  PlantMachine(tree);
  // Without the evdev host only the LED class counts; input9 has no lights
  // there.
  std::vector<ListedKeyboard> keyboards = SurveyKeyboards(PathsOf(tree, false));
  ASSERT_EQ(keyboards.size(), 4u);
  EXPECT_EQ(keyboards[0].right, SignalRight::kLedClass);
  EXPECT_EQ(keyboards[3].right, SignalRight::kNone);
  // An event device that opens takes the evdev host.
  keyboards = SurveyKeyboards(PathsOf(tree, true));
  EXPECT_EQ(keyboards[0].right, SignalRight::kEvdev);
  // A light file that does not open for writing leaves the LED class out.
  std::filesystem::remove(tree.Devices() + "/event5");
  std::filesystem::remove(tree.Leds() + "/input5::numlock/trigger");
  keyboards = SurveyKeyboards(PathsOf(tree, true));
  EXPECT_EQ(keyboards[1].right, SignalRight::kNone);
}

TEST(SurveyKeyboardsTest, ALinkInPlaceOfAFileIsNotFollowed) {
  InputTree tree;
  tree.Add({3, "Board", "7", true, 3, {}, {}});
  const std::string brightness = tree.Leds() + "/input3::capslock/brightness";
  std::filesystem::remove(brightness);
  std::filesystem::create_symlink(tree.Devices() + "/event3", brightness);
  const std::vector<ListedKeyboard> keyboards = SurveyKeyboards(PathsOf(tree, false));
  ASSERT_EQ(keyboards.size(), 1u);
  EXPECT_EQ(keyboards[0].right, SignalRight::kNone);
}

// The check's event devices take the same words as the hosts: the one
// signalled with --keyboard by-path is the one checked with it.
TEST(ListedEventDeviceTest, MatchesAsTheSurveyListsIt) {
  InputTree tree;
  PlantMachine(tree);
  const std::vector<ListedKeyboard> surveyed = SurveyKeyboards(PathsOf(tree, false));
  const struct {
    std::string event;
    std::string word;
    bool matches;
  } cases[] = {
      {"/event5", "by-path/pci-usb", true}, {"/event5", "input5", true}, {"/event5", "qemu", true},
      {"/event5", "i8042", false},          {"/event8", "pedal", true},  {"/event8", "by-path", false},
  };
  for (const auto& c : cases) {
    const std::string name = c.event == "/event5" ? "QEMU USB Keyboard" : "Foot Pedal";
    EXPECT_EQ(KeyboardMatches(ListedEventDevice(tree.Devices() + c.event, name, surveyed), {c.word}), c.matches)
        << c.event << " " << c.word;
  }
}

TEST(ChooseKeyboardsTest, ByNameAndByPath) {
  InputTree tree;
  PlantMachine(tree);
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> inputs;
  } cases[] = {
      {{"qemu"}, {"input5"}},
      {{"by-path"}, {"input3", "input5"}},
      {{"I8042"}, {"input3"}},
      {{"event9"}, {}},
      {{"usb-other"}, {}},  // a link to an event device that is no keyboard's
      {{"keyboard"}, {"input3", "input5"}},
      {{"mouse"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> inputs;
    for (const ListedKeyboard& keyboard : ChooseKeyboards(c.words, PathsOf(tree, false)))
      inputs.push_back(keyboard.input);
    EXPECT_EQ(inputs, c.inputs) << c.words[0];
  }
}

TEST(LowestCapabilityWordTest, ReadsTheLastWord) {
  EXPECT_EQ(LowestCapabilityWord("7\n"), 7u);
  EXPECT_EQ(LowestCapabilityWord("1 0 1f\n"), 0x1fu);
  EXPECT_EQ(LowestCapabilityWord("0"), 0u);
  EXPECT_EQ(LowestCapabilityWord(""), std::nullopt);
  EXPECT_EQ(LowestCapabilityWord("zz\n"), std::nullopt);
  EXPECT_EQ(LowestCapabilityWord("11112222333344445\n"), std::nullopt);
  EXPECT_TRUE(HasAllLockLeds(7));
  EXPECT_FALSE(HasAllLockLeds(3));
}

}  // namespace
}  // namespace morvane
