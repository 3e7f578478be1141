#include "platform/evdev_lock_watch.h"

#include <algorithm>
#include <optional>

namespace morvane {
namespace {

bool IsLockLed(int code) { return code == LED_CAPSL || code == LED_NUML || code == LED_SCROLLL; }

std::optional<int> LedOfKey(int code) {
  switch (code) {
    case KEY_CAPSLOCK:
      return LED_CAPSL;
    case KEY_NUMLOCK:
      return LED_NUML;
    case KEY_SCROLLLOCK:
      return LED_SCROLLL;
    default:
      return std::nullopt;
  }
}

// The lock of a key that went down (value 1; 2 is autorepeat).
std::optional<int> PressedLock(const input_event& event) {
  if (event.type != EV_KEY || event.value != 1) return std::nullopt;
  return LedOfKey(event.code);
}

void Disturb(LockWatch& watch, int led) {
  if (LockLevel(watch.read, led)) watch.disturbed = true;
}

void PressedKey(LockWatch& watch, int led) {
  if (!LockLevel(watch.read, led)) return;
  watch.disturbed = true;
  watch.lockKeyPressed = true;
}

}  // namespace

// Any code other than Caps Lock or Num Lock lands on scroll, so callers filter with IsLockLed
// first.
bool& LockLevel(LockLevels& levels, int led) {
  return led == LED_CAPSL ? levels.caps : led == LED_NUML ? levels.num : levels.scroll;
}

bool LockLevel(const LockLevels& levels, int led) {
  return led == LED_CAPSL ? levels.caps : led == LED_NUML ? levels.num : levels.scroll;
}

void ExpectEchoes(WatchedKeyboard& keyboard, std::span<const input_event> written) {
  LockLevels due = keyboard.shown;
  // Replaying the echoes still due gives the level the keyboard will have, not the one last read:
  // with Caps Lock shown off and an on echo pending, writing on again queues nothing, while
  // writing off queues an off.
  for (const WatchedKeyboard::Echo& echo : keyboard.echoes) LockLevel(due, echo.led) = echo.on;
  for (const input_event& event : written) {
    if (event.type != EV_LED || !IsLockLed(event.code)) continue;
    const bool on = event.value != 0;
    if (LockLevel(due, event.code) == on) continue;
    LockLevel(due, event.code) = on;
    keyboard.echoes.push_back({event.code, on});
  }
}

Observed Observe(LockWatch& watch, size_t k, const input_event& event) {
  if (const std::optional<int> led = PressedLock(event)) {
    PressedKey(watch, *led);
    return Observed::kLockPress;
  }
  if (event.type != EV_LED || !IsLockLed(event.code)) return Observed::kOther;
  WatchedKeyboard& keyboard = watch.keyboards[k];
  const bool on = event.value != 0;
  const bool changed = LockLevel(keyboard.shown, event.code) != on;
  LockLevel(keyboard.shown, event.code) = on;
  if (!keyboard.echoes.empty() && keyboard.echoes.front().led == event.code && keyboard.echoes.front().on == on) {
    keyboard.echoes.pop_front();
    return Observed::kEcho;
  }
  // The kernel passes on changes only; a level repeated cannot have
  // disturbed anything.
  if (!changed) return Observed::kOther;
  if (event.code == LED_SCROLLL) ++keyboard.strayScroll;
  Disturb(watch, event.code);
  return Observed::kForeignChange;
}

bool ObserveResync(LockWatch& watch, size_t k, std::span<const input_event> differences) {
  WatchedKeyboard& keyboard = watch.keyboards[k];
  LockLevels hasDue;
  LockLevels due;
  for (const WatchedKeyboard::Echo& echo : keyboard.echoes) {
    LockLevel(hasDue, echo.led) = true;
    LockLevel(due, echo.led) = echo.on;
  }
  keyboard.echoes.clear();
  bool pressed = false;
  for (const input_event& event : differences) {
    if (const std::optional<int> led = PressedLock(event)) {
      PressedKey(watch, *led);
      pressed = true;
      continue;
    }
    if (event.type != EV_LED || !IsLockLed(event.code)) continue;
    const bool on = event.value != 0;
    if (LockLevel(keyboard.shown, event.code) == on) continue;
    LockLevel(keyboard.shown, event.code) = on;
    if (!LockLevel(hasDue, event.code) || LockLevel(due, event.code) != on) {
      if (event.code == LED_SCROLLL) ++keyboard.strayScroll;
      Disturb(watch, event.code);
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
  // The maximum, not the sum: one console change seen by two keyboards counts once.
  for (const WatchedKeyboard& keyboard : watch.keyboards) most = std::max(most, keyboard.strayScroll);
  return most;
}

}  // namespace morvane
