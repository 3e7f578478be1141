// Watches the lock keys' strokes on the whole desktop for the Windows keyboard
// host, through a low-level keyboard hook (WH_KEYBOARD_LL). Windows calls the
// hook for every key stroke, a person's on any keyboard and every program's
// injected ones alike, before the stroke takes effect; the hook runs on a
// thread of its own with a message loop, for as long as the object lives.
// Internal to the Windows platform layer; free of <windows.h>.
#ifndef MORVANE_PLATFORM_LOCK_KEY_HOOK_WIN32_H_
#define MORVANE_PLATFORM_LOCK_KEY_HOOK_WIN32_H_

#include <atomic>
#include <cstdint>

namespace morvane {

class LockKeyHook {
 public:
  // Installs the hook. Injected strokes whose extra information is ownTag
  // are the host's own; every other stroke is someone else's.
  explicit LockKeyHook(uintptr_t ownTag);
  // Removes the hook and ends its thread.
  ~LockKeyHook();
  LockKeyHook(const LockKeyHook&) = delete;
  LockKeyHook& operator=(const LockKeyHook&) = delete;
  LockKeyHook(LockKeyHook&&) = delete;
  LockKeyHook& operator=(LockKeyHook&&) = delete;

  // False when the hook could not be installed; it then sees nothing.
  bool Installed() const { return installed_; }

  // From now on a key-down of this lock key (VK_CAPITAL, VK_NUMLOCK or
  // VK_SCROLL) that is not the host's own is a stray change. Other keys are
  // ignored.
  void Watch(int virtualKey);

  // Whether a stray change came since its key was first watched.
  bool StrayChangeSeen() const { return seen_.stray.load(); }

  // The performance counter when the hook last saw one of the host's own
  // strokes; 0 while it has seen none.
  int64_t LastOwnStrokeTicks() const { return seen_.lastOwnTicks.load(); }

  // What the hook records, on its thread; the host reads it on its own.
  struct Seen {
    uintptr_t ownTag = 0;
    std::atomic<bool> watched[3] = {false, false, false};  // Caps, Num, Scroll
    std::atomic<bool> stray{false};
    std::atomic<int64_t> lastOwnTicks{0};
  };

 private:
  Seen seen_;
  void* thread_ = nullptr;
  unsigned long threadId_ = 0;
  bool installed_ = false;
};

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LOCK_KEY_HOOK_WIN32_H_
