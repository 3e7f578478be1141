// The keyboards the evdev and LED class hosts can reach, one by one: every
// input device with a lock light (/sys/class/input/inputN), its name, its
// event device and the stable links to it under /dev/input/by-id and by-path,
// and which host of this run could write its lights. sysfs and /dev/input are
// read as hostile input: bounded reads, no link followed but the ones sysfs
// itself is made of, nothing that blocks.
#ifndef MORVANE_PLATFORM_LINUX_KEYBOARD_SURVEY_H_
#define MORVANE_PLATFORM_LINUX_KEYBOARD_SURVEY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ledlink/keyboard_listing.h"

namespace morvane {

// Where the survey looks; tests point it at their own directories.
struct KeyboardSurveyPaths {
  std::string inputs = "/sys/class/input";  // inputN/name, inputN/capabilities/led, inputN/eventM
  std::string leds = "/sys/class/leds";     // inputN::capslock, ::numlock, ::scrolllock
  std::string devices = "/dev/input";       // eventM, by-id/, by-path/
  // Whether this build has the evdev host: without it an event device that
  // opens is no right to signal.
  bool evdevHost = true;
};

// Every input device with at least one lock light, in the order of their
// numbers. A device that goes away meanwhile is left out.
std::vector<ListedKeyboard> SurveyKeyboards(const KeyboardSurveyPaths& paths = {});

// The keyboards that match words (KeyboardMatches); every keyboard when
// there are none.
std::vector<ListedKeyboard> ChooseKeyboards(const std::vector<std::string>& words,
                                            const KeyboardSurveyPaths& paths = {});

// An event device named name as --keyboard words match it: with the input
// and stable paths the survey found for it, so that a word that chooses it
// for the signal chooses it for the check too; with only its name and path
// when the survey has no such device (a keyboard without lock lights).
ListedKeyboard ListedEventDevice(const std::string& eventDevice, const std::string& name,
                                 const std::vector<ListedKeyboard>& surveyed);

// Whether one of the keyboards is inputN.
bool AmongKeyboards(const std::vector<ListedKeyboard>& keyboards, int input);

// A host's reason when none of its devices of that kind ("lock lights",
// "event devices") belongs to a keyboard the words choose: one line.
std::string NoneChosen(const std::vector<std::string>& words, const char* devices);

// N of "inputN", N of "/dev/input/eventN"; nothing for other texts.
std::optional<int> InputNumber(const ListedKeyboard& keyboard);
std::optional<int> EventNumber(const ListedKeyboard& keyboard);

// The lowest word of a capability bitmap as sysfs writes it (hexadecimal
// words, the lowest last); nothing when there is none.
std::optional<uint64_t> LowestCapabilityWord(const std::string& text);

// Whether the lowest LED capability word has all three lock lights.
bool HasAllLockLeds(uint64_t bits);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_KEYBOARD_SURVEY_H_
