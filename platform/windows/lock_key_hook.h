// Watches the lock keys' strokes on the whole desktop for the Windows keyboard
// host, through a low-level keyboard hook (WH_KEYBOARD_LL). Windows calls the
// hook for every key stroke, a person's on any keyboard and every program's
// injected ones alike, before the stroke takes effect; the hook runs on a
// thread of its own with a message loop, for as long as the object lives.
// Internal to the Windows platform layer; free of <windows.h>.
//
// What "held back" means to the host. Windows drops injected input meant for
// a window of higher integrity (UIPI) and input while the secure desktop
// shows (the screen locked, a UAC prompt), and SendInput reports it injected
// all the same; the hook never sees such a stroke. Every record the host
// injects carries its own number (OwnStrokeTag), counting up, and the hook
// keeps the highest number it saw. A batch counts as applied once the hook
// has seen it or any later record of the host's: Windows skips a hook that is
// slow to answer, so one stroke it missed is no alarm while the later ones
// arrive. At every check before a key-down batch, and after the closing
// batch, every record injected so far must have been seen; the host waits
// for that up to one second after the last of them went out (normally the
// hook has it within milliseconds) and otherwise reports the input not
// applied. Checking every earlier batch, not only the one before, means that
// input held back anywhere in the signal, from the very first stroke to the
// closing step, ends the run with status 1 (before, a run held back from its
// first stroke, or in its last second, ended with 0). The price is a false
// alarm when Windows skips the hook for the last stroke before a check, which
// it does only to a hook that does not answer within its time limit (this one
// only records, at high priority): the run then says the device did not get
// the configuration, and running again sets it right, where a false status 0
// would leave a wrong or half configuration unnoticed.
#ifndef MORVANE_PLATFORM_WINDOWS_LOCK_KEY_HOOK_H_
#define MORVANE_PLATFORM_WINDOWS_LOCK_KEY_HOOK_H_

#include <atomic>
#include <cstdint>

#include "ledlink/lock.h"

namespace morvane {

// The extra information of the host's records: the host's tag (unique to the
// process and to the host within it) in the high bits, the record's number
// in the low kOwnSequenceBits.
constexpr int kOwnSequenceBits = 24;
constexpr uintptr_t kOwnSequenceMask = (uintptr_t{1} << kOwnSequenceBits) - 1;
inline uintptr_t OwnStrokeTag(uintptr_t ownTag, uint32_t sequence) {
  return ownTag | (uintptr_t{sequence} & kOwnSequenceMask);
}

class LockKeyHook {
 public:
  // Installs the hook. Injected strokes whose extra information is ownTag
  // (its low kOwnSequenceBits clear) with a record number are the host's
  // own; every other stroke is someone else's.
  explicit LockKeyHook(uintptr_t ownTag);
  // Removes the hook and ends its thread.
  ~LockKeyHook();
  LockKeyHook(const LockKeyHook&) = delete;
  LockKeyHook& operator=(const LockKeyHook&) = delete;
  LockKeyHook(LockKeyHook&&) = delete;
  LockKeyHook& operator=(LockKeyHook&&) = delete;

  // False when the hook could not be installed; it then sees nothing.
  bool Installed() const { return installed_; }

  // From now on a key-down of this lock key (kVkCapital, kVkNumLock or
  // kVkScroll) that is not the host's own is a stray change. Other keys are
  // ignored.
  void Watch(int virtualKey);

  // Whether a stray change came since its key was first watched.
  bool StrayChangeSeen() const { return seen_.stray.load(); }

  // The highest record number of the host's own strokes the hook has seen;
  // 0 while it has seen none.
  uint32_t OwnStrokesSeenUpTo() const { return seen_.ownSeenUpTo.load(); }

  // How many times since the hook was installed a Scroll Lock key went down
  // that is not the host's own, the key being up before (a key held down
  // repeats its key-down, which does not switch the lock again).
  int StrayScrollPresses() const { return seen_.strayScroll.load(); }

  // What the hook records, on its thread; the host reads it on its own.
  struct Seen {
    uintptr_t ownTag = 0;
    std::atomic<bool> watched[kLockCount] = {false, false, false};  // by lock
    std::atomic<bool> stray{false};
    std::atomic<uint32_t> ownSeenUpTo{0};
    std::atomic<int> strayScroll{0};
    bool down[kLockCount] = {false, false, false};  // each lock key, by anyone's strokes; the hook's thread only
  };

 private:
  Seen seen_;
  void* thread_ = nullptr;
  unsigned long threadId_ = 0;
  bool installed_ = false;
};

}  // namespace morvane

#endif  // MORVANE_PLATFORM_WINDOWS_LOCK_KEY_HOOK_H_
