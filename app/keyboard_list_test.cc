#include "app/keyboard_list.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(FormatKeyboardListTest, EachKeyboardWithItsPathsLightsAndRight) {
  KeyboardSurvey survey;
  ListedKeyboard usb;
  usb.input = "input5";
  usb.name = "QEMU USB Keyboard";
  usb.eventDevice = "/dev/input/event5";
  usb.stablePaths = {"/dev/input/by-id/usb-QEMU-event-kbd"};
  usb.hasLockLights = true;
  usb.right = SignalRight::kLedClass;
  ListedKeyboard half;
  half.input = "input6";
  half.name = "Half";
  ListedKeyboard locked = usb;
  locked.input = "input7";
  locked.stablePaths.clear();
  locked.right = SignalRight::kNone;
  survey.keyboards = {usb, half, locked};
  survey.allAtOnce = "in this X session ...";
  EXPECT_EQ(FormatKeyboardList(survey),
            "'QEMU USB Keyboard' (input5)\n"
            "  event device: /dev/input/event5\n"
            "  stable path:  /dev/input/by-id/usb-QEMU-event-kbd\n"
            "  lock lights:  Caps Lock, Num Lock and Scroll Lock\n"
            "  this run:     can signal it through the keyboard LED files (the group morvane)\n"
            "'Half' (input6)\n"
            "  lock lights:  not all three\n"
            "  this run:     cannot signal it: it lacks one of the three lock lights\n"
            "'QEMU USB Keyboard' (input7)\n"
            "  event device: /dev/input/event5\n"
            "  lock lights:  Caps Lock, Num Lock and Scroll Lock\n"
            "  this run:     cannot signal it: run morvane as root (sudo morvane ...), or join the group morvane and "
            "log in again\n"
            "in this X session ...\n"
            "to signal only some of them: morvane --keyboard WORD CODE FLAGS ..., WORD a part of a name or path\n");
}

TEST(FormatKeyboardListTest, NoneFoundOrNoneToChoose) {
  EXPECT_EQ(FormatKeyboardList({}), "no keyboard with lock lights found\n");
  KeyboardSurvey windows;
  windows.allAtOnce = "Windows keeps one lock state";
  windows.choosingUnavailable = true;
  EXPECT_EQ(FormatKeyboardList(windows), "Windows keeps one lock state\n");
}

}  // namespace
}  // namespace morvane
