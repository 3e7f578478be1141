// The host's keyboard services that the LED signal needs, under their Windows
// names and meanings. The encoder sees only this seam: the Windows, X11 and
// evdev hosts and the simulated host all sit behind it.
#ifndef MORVANE_LEDLINK_KEYBOARD_HOST_H_
#define MORVANE_LEDLINK_KEYBOARD_HOST_H_

#include <cstdint>
#include <optional>
#include <string>

#include "ledlink/lock.h"

namespace morvane {

// The keyboard record's type and key-up flag, with the values of windows.h's
// INPUT_KEYBOARD and KEYEVENTF_KEYUP; the lock keys' codes are in lock.h.
inline constexpr uint32_t kInputKeyboard = 1;
inline constexpr uint32_t kKeyEventKeyUp = 0x0002;

// One keyboard input record, with the fields of a Windows keyboard INPUT.
struct KeyboardRecord {
  uint32_t type = kInputKeyboard;
  uint16_t virtualKey = 0;
  uint16_t scanCode = 0;
  uint32_t flags = 0;  // 0 for key down, kKeyEventKeyUp for key up
  uint32_t time = 0;
  uintptr_t extraInfo = 0;
};

// The record of one key going down or up, with every other field as the
// LED signal sends it: type keyboard, scan code 0, time 0, extra 0.
inline KeyboardRecord KeyRecord(uint16_t virtualKey, bool keyUp) {
  KeyboardRecord record;
  record.virtualKey = virtualKey;
  record.flags = keyUp ? kKeyEventKeyUp : uint32_t{0};
  return record;
}

// What a host noticed about its lock states that makes the signal worthless.
enum class Disturbance {
  kNone,
  // A lock changed that none of our batches changed: a person pressed a lock
  // key on some keyboard, another program set a lock, a desktop wrote its own
  // lock lights.
  kStrayChange,
  // Of such changes, the host saw the lock key itself go down: a person
  // pressed it.
  kLockKeyPressed,
  // The host accepted a batch but its locks did not change (input blocked
  // without an error, a request the server ignored).
  kNotApplied,
  // A keyboard the host was writing to went away (unplugged, asleep, switched
  // off by a KVM switch). The host goes on with the keyboards that are left,
  // so the clean-up still reaches them.
  kKeyboardGone,
  // A keyboard was found suspended (USB autosuspend): the lock changes
  // written meanwhile never reached it, though the host reads them back.
  kKeyboardAsleep,
};

// What a host knows of the desktop and the keyboards that the person should
// hear of, before the signal and after it.
struct HostAdvice {
  // The desktop whose compositor writes its own lock lights to every keyboard
  // after every key press, letters included ("sway"); empty when none. Under
  // it any key typed during the signal breaks it.
  std::string keyRewritingDesktop;
  // The Wayland compositor the run is under ("weston", "sway"), which keeps
  // a lock state of its own that the lights need not show; empty when none.
  std::string waylandDesktop;
  // The keyboards that may fall asleep during the signal and that the run
  // cannot keep awake ("QEMU USB Keyboard on USB 1-1"), and the command
  // that keeps them awake; both empty when there are none.
  std::string sleepyKeyboards;
  std::string keepAwakeCommand;
};

class KeyboardHost {
 public:
  virtual ~KeyboardHost() = default;

  // Bit 0 set while the key's lock is on, bit 15 while the key is down.
  virtual int16_t GetKeyState(int virtualKey) = 0;
  // Injects the records in array order as one unbroken sequence. Returns how
  // many records were injected; fewer than count means the host refused.
  virtual unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) = 0;
  // Blocks the calling thread for that many milliseconds. May return early
  // when the run's stop request is raised meanwhile.
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Blocks for that many milliseconds whatever the stop request: the holds
  // of the clean-up after a stop, which the key device must see whole.
  // Hosts whose Sleep ends early on a stop override it.
  virtual void Hold(uint32_t milliseconds) { Sleep(milliseconds); }
  // Whether anything disturbed the locks since the host was opened. A change
  // to a lock before GetKeyState first read it is no disturbance: the signal
  // starts from what it reads. Hosts that cannot tell report kNone: a missed
  // disturbance is better than a good signal aborted on a false alarm.
  virtual Disturbance CheckDisturbance() { return Disturbance::kNone; }
  // How many Scroll Lock changes the host saw since it was opened that none
  // of our batches made. The key device counts every Scroll Lock change, so
  // the clean-up must know them. Hosts that cannot count report 0; the
  // encoder then goes by the Scroll Lock state that GetKeyState reads.
  virtual int StrayScrollChanges() { return 0; }
  // How many Scroll Lock key-downs of our own batches the host knows never
  // reached the keyboards (input held back or ignored): the key device never
  // counted them. Hosts that cannot tell report 0; the encoder then goes by
  // the Scroll Lock state that GetKeyState reads.
  virtual int UnappliedScrollChanges() { return 0; }
  // How the lock keys reach the keyboards, for the person at the terminal:
  // "through the X server", "through Windows input". Null for a host that
  // does not say.
  virtual const char* Route() const { return nullptr; }
  // What the person should hear of; read before the signal.
  virtual HostAdvice Advice() const { return {}; }
  // The lock states that a desktop keeping its own (a Wayland compositor)
  // holds now, as far as the host can tell: what the lights showed when it
  // first read them, flipped by every lock key press it saw since. Nothing
  // from a host that does not see the keys.
  virtual std::optional<LockLevels> DesktopLocks() { return std::nullopt; }
  // What the person at the terminal should know before the signal starts,
  // in one line without a line end (the LED class host could not record
  // the triggers it found); empty for nothing.
  virtual std::string Caveat() const { return {}; }
  // Why the host refused input, in one line without a line end, when it
  // knows more than that it did ("the X server went away"); empty
  // otherwise.
  virtual std::string RefusalReason() const { return {}; }
};

}  // namespace morvane

#endif  // MORVANE_LEDLINK_KEYBOARD_HOST_H_
