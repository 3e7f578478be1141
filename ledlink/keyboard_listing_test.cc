#include "ledlink/keyboard_listing.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

ListedKeyboard Keyboard(const std::string& name, const std::string& input, const std::string& event,
                        std::vector<std::string> stablePaths = {}) {
  ListedKeyboard keyboard;
  keyboard.name = name;
  keyboard.input = input;
  keyboard.eventDevice = event;
  keyboard.stablePaths = std::move(stablePaths);
  return keyboard;
}

TEST(KeyboardMatchesTest, AWordAnywhereInTheNameOrAPathIgnoringCase) {
  const ListedKeyboard usb = Keyboard("QEMU USB Keyboard", "input5", "/dev/input/event5",
                                      {"/dev/input/by-id/usb-QEMU_QEMU_USB_Keyboard_42-event-kbd"});
  struct Case {
    std::vector<std::string> words;
    bool matches;
  } cases[] = {
      {{}, true},          {{"qemu usb"}, true},  {{"KEYBOARD"}, true},       {{"input5"}, true},
      {{"event5"}, true},  {{"_42-event"}, true}, {{"by-id"}, true},          {{"event6", "usb"}, true},  // any word
      {{"event6"}, false}, {{"input50"}, false},  {{"USB  Keyboard"}, false}, {{"AT Translated"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyboardMatches(usb, c.words), c.matches) << (c.words.empty() ? "(none)" : c.words[0]);
  }
}

TEST(MatchingKeyboardsTest, KeepsTheMatchingOnesInOrderAndNamesThem) {
  const std::vector<ListedKeyboard> keyboards = {
      Keyboard("AT Translated Set 2 keyboard", "input3", "/dev/input/event3"),
      Keyboard("QEMU USB Keyboard", "input5", "/dev/input/event5"),
      Keyboard("QEMU USB Keyboard", "input6", "/dev/input/event6"),
  };
  EXPECT_EQ(KeyboardNames(MatchingKeyboards(keyboards, {"usb"})), "'QEMU USB Keyboard' and 'QEMU USB Keyboard'");
  EXPECT_EQ(KeyboardNames(MatchingKeyboards(keyboards, {"event6", "set 2"})),
            "'AT Translated Set 2 keyboard' and 'QEMU USB Keyboard'");
  EXPECT_EQ(KeyboardNames(MatchingKeyboards(keyboards, {})),
            "'AT Translated Set 2 keyboard', 'QEMU USB Keyboard' and 'QEMU USB Keyboard'");
  EXPECT_TRUE(MatchingKeyboards(keyboards, {"bluetooth"}).empty());
}

TEST(DistinctKeyboardWordsTest, ANameSharedByTwoKeyboardsGivesWayToWhereEachIsPluggedIn) {
  const std::vector<ListedKeyboard> keyboards = {
      Keyboard("AT Translated Set 2 keyboard", "input3", "/dev/input/event3"),
      Keyboard("QEMU USB Keyboard", "input5", "/dev/input/event5",
               {"/dev/input/by-id/usb-QEMU-1-event-kbd", "/dev/input/by-path/pci-0000:00:04.0-usb-0:1:1.0-event-kbd"}),
      Keyboard("QEMU USB Keyboard", "input6", "/dev/input/event6", {"/dev/input/by-id/usb-QEMU-2-event-kbd"}),
      Keyboard("QEMU USB Keyboard", "input7", "/dev/input/event7"),
  };
  const std::vector<std::string> words = DistinctKeyboardWords(keyboards);
  const std::vector<std::string> expected = {
      "AT Translated Set 2 keyboard",
      "/dev/input/by-path/pci-0000:00:04.0-usb-0:1:1.0-event-kbd",
      "/dev/input/by-id/usb-QEMU-2-event-kbd",
      "/dev/input/event7",
  };
  EXPECT_EQ(words, expected);
  // Each word, given to --keyboard, chooses its keyboard alone.
  for (size_t i = 0; i < keyboards.size(); ++i) {
    const std::vector<ListedKeyboard> chosen = MatchingKeyboards(keyboards, {words[i]});
    ASSERT_EQ(chosen.size(), 1u) << words[i];
    EXPECT_EQ(chosen[0].input, keyboards[i].input);
  }
}

}  // namespace
}  // namespace morvane
