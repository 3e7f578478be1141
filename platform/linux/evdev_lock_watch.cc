#include "platform/linux/evdev_lock_watch.h"

#include <algorithm>
#include <array>
#include <optional>

namespace morvane {
namespace {

std::optional<Lock> LockOfKeyCode(int code) {
  switch (code) {
    case KEY_CAPSLOCK:
      return Lock::kCaps;
    case KEY_NUMLOCK:
      return Lock::kNum;
    case KEY_SCROLLLOCK:
      return Lock::kScroll;
    default:
      return std::nullopt;
  }
}

// The lock of a key that went down (value 1; 2 is autorepeat).
std::optional<Lock> PressedLock(const input_event& event) {
  if (event.type != EV_KEY || event.value != 1) return std::nullopt;
  return LockOfKeyCode(event.code);
}

// The lock of an indicator event; nothing for any other event.
std::optional<Lock> ChangedLock(const input_event& event) {
  if (event.type != EV_LED) return std::nullopt;
  return LockOfLed(event.code);
}

void Disturb(LockWatch& watch, Lock lock) {
  if (LevelOf(watch.read, lock)) watch.disturbed = true;
}

void PressedKey(LockWatch& watch, Lock lock) {
  if (!LevelOf(watch.read, lock)) return;
  watch.disturbed = true;
  watch.lockKeyPressed = true;
  SetLevel(watch.pressedOddTimes, lock, !LevelOf(watch.pressedOddTimes, lock));
}

}  // namespace

input_event InputEvent(uint16_t type, uint16_t code, int32_t value) {
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  return event;
}

std::optional<Lock> LockOfLed(int led) {
  for (const Lock lock : kAllLocks) {
    if (LedOf(lock) == led) return lock;
  }
  return std::nullopt;
}

uint16_t LedOf(Lock lock) { return kLockLeds[IndexOf(lock)]; }

void ExpectEchoes(WatchedKeyboard& keyboard, std::span<const input_event> written) {
  LockLevels due = keyboard.shown;
  for (const WatchedKeyboard::Echo& echo : keyboard.echoes) SetLevel(due, *LockOfLed(echo.led), echo.on);
  for (const input_event& event : written) {
    const std::optional<Lock> lock = ChangedLock(event);
    if (!lock) continue;
    const bool on = event.value != 0;
    if (LevelOf(due, *lock) == on) continue;
    SetLevel(due, *lock, on);
    keyboard.echoes.push_back({event.code, on});
  }
}

Observed Observe(LockWatch& watch, size_t k, const input_event& event) {
  if (const std::optional<Lock> pressed = PressedLock(event)) {
    PressedKey(watch, *pressed);
    return Observed::kLockPress;
  }
  const std::optional<Lock> lock = ChangedLock(event);
  if (!lock) return Observed::kOther;
  WatchedKeyboard& keyboard = watch.keyboards[k];
  const bool on = event.value != 0;
  const bool changed = LevelOf(keyboard.shown, *lock) != on;
  SetLevel(keyboard.shown, *lock, on);
  if (!keyboard.echoes.empty() && keyboard.echoes.front().led == event.code && keyboard.echoes.front().on == on) {
    keyboard.echoes.pop_front();
    return Observed::kEcho;
  }
  // The kernel passes on changes only; a level repeated cannot have
  // disturbed anything.
  if (!changed) return Observed::kOther;
  if (*lock == Lock::kScroll) ++keyboard.strayScroll;
  Disturb(watch, *lock);
  return Observed::kForeignChange;
}

bool ObserveResync(LockWatch& watch, size_t k, std::span<const input_event> differences) {
  WatchedKeyboard& keyboard = watch.keyboards[k];
  LockLevels hasDue;
  LockLevels due;
  for (const WatchedKeyboard::Echo& echo : keyboard.echoes) {
    SetLevel(hasDue, *LockOfLed(echo.led), true);
    SetLevel(due, *LockOfLed(echo.led), echo.on);
  }
  keyboard.echoes.clear();
  bool pressed = false;
  for (const input_event& event : differences) {
    if (const std::optional<Lock> down = PressedLock(event)) {
      PressedKey(watch, *down);
      pressed = true;
      continue;
    }
    const std::optional<Lock> lock = ChangedLock(event);
    if (!lock) continue;
    const bool on = event.value != 0;
    if (LevelOf(keyboard.shown, *lock) == on) continue;
    SetLevel(keyboard.shown, *lock, on);
    if (!LevelOf(hasDue, *lock) || LevelOf(due, *lock) != on) {
      if (*lock == Lock::kScroll) ++keyboard.strayScroll;
      Disturb(watch, *lock);
    }
  }
  return pressed;
}

LockLevels ShownAnywhere(const LockWatch& watch) {
  LockLevels levels;
  for (const WatchedKeyboard& keyboard : watch.keyboards) {
    levels.caps = levels.caps || keyboard.shown.caps;
    levels.num = levels.num || keyboard.shown.num;
    levels.scroll = levels.scroll || keyboard.shown.scroll;
  }
  return levels;
}

int StrayScrollChanges(const LockWatch& watch) {
  int most = 0;
  for (const WatchedKeyboard& keyboard : watch.keyboards) most = std::max(most, keyboard.strayScroll);
  return most;
}

}  // namespace morvane
