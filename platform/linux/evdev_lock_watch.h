// What the evdev host learns from the events it reads on its keyboards' event
// devices: which indicator changes are its own writes coming back, which were
// made by someone else, and which lock keys went down.
//
// The kernel passes every change of a device's indicators to each reader of
// the device, whoever made it: the host's own writes, the console lighting a
// lock on every keyboard after a Caps Lock or Num Lock press, another program
// writing the event device or the LED class files. A write that leaves an
// indicator as it was is passed to no one.
#ifndef MORVANE_PLATFORM_LINUX_EVDEV_LOCK_WATCH_H_
#define MORVANE_PLATFORM_LINUX_EVDEV_LOCK_WATCH_H_

#include <linux/input.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "ledlink/lock.h"

namespace morvane {

// The indicator of each lock, indexed by lock: the one table of the codes.
inline constexpr std::array<uint16_t, kLockCount> kLockLeds = {LED_CAPSL, LED_NUML, LED_SCROLLL};

// The lock of an indicator: LED_CAPSL, LED_NUML or LED_SCROLLL; nothing for
// any other indicator.
std::optional<Lock> LockOfLed(int led);
// The indicator of a lock.
uint16_t LedOf(Lock lock);

// An event of that type, code and value, its time left 0: what the host
// writes, and what the tests read.
input_event InputEvent(uint16_t type, uint16_t code, int32_t value);

// One keyboard as the events read from it show it.
struct WatchedKeyboard {
  LockLevels shown;  // its indicators as of the last event read
  struct Echo {
    uint16_t led = 0;
    bool on = false;
  };
  std::deque<Echo> echoes;  // the host's changes not read back yet, oldest first
  // Scroll Lock changes read from it that were no echo; after dropped
  // events, a Scroll Lock difference that was not the host's counts one.
  int strayScroll = 0;
};

struct LockWatch {
  std::vector<WatchedKeyboard> keyboards;
  LockLevels read;  // the locks whose state the host has reported
  // A lock the host had reported was changed by someone else, or its key
  // went down. Stays set.
  bool disturbed = false;
  // Of those, a lock's key went down: a person pressed it. Stays set.
  bool lockKeyPressed = false;
  // Per lock, whether its key went down an odd number of times since the
  // host reported it: a desktop that keeps a lock state of its own (a
  // Wayland compositor) now holds that lock the other way round.
  LockLevels pressedOddTimes;
};

// Notes the events the host wrote to the keyboard, as far as the kernel took
// them, before anything more is read from it: each indicator event that
// changes what the keyboard shows once the echoes still due are through comes
// back as an echo.
void ExpectEchoes(WatchedKeyboard& keyboard, std::span<const input_event> written);

// What an event read from a keyboard was.
enum class Observed {
  kOther,          // anything that does not touch a lock
  kEcho,           // the host's own change coming back
  kLockPress,      // Caps Lock, Num Lock or Scroll Lock went down
  kForeignChange,  // an indicator change that is no echo
};

// Takes the next event read from keyboard k, in the order of reading. An
// indicator change is an echo when it is the next echo due; a change or a
// key press of a lock the host has reported disturbs the watch. Autorepeat
// and key-up events are kOther.
Observed Observe(LockWatch& watch, size_t k, const input_event& event);

// After the kernel dropped events of keyboard k: takes the differences
// between what was read and what the device has now (libevdev's sync
// events). An indicator difference is the host's own when the last echo due
// for that indicator has the new level; the echoes due are then forgotten, as
// they are dropped or in the differences. Returns whether a lock key is now
// down that was not.
bool ObserveResync(LockWatch& watch, size_t k, std::span<const input_event> differences);

// The locks that some keyboard shows.
LockLevels ShownAnywhere(const LockWatch& watch);

// The most Scroll Lock changes that were no echo on any one keyboard: the
// key device is one of the keyboards, and a change the console or another
// program makes reaches every keyboard at once.
int StrayScrollChanges(const LockWatch& watch);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_EVDEV_LOCK_WATCH_H_
