#include "platform/windows/lock_key_hook.h"

#include "ledlink/keyboard_host.h"

#include <windows.h>

namespace morvane {
namespace {

// A low-level hook has no context argument; it runs on the thread that
// installed it, so each hook thread keeps its own.
thread_local LockKeyHook::Seen* hookSeen = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Windows skips, and after repeated delays removes, a low-level hook that
// does not return quickly: this one only records.
LRESULT CALLBACK OnKeyStroke(int code, WPARAM message, LPARAM data) {
  LockKeyHook::Seen* seen = hookSeen;
  if (code == HC_ACTION && seen != nullptr) {
    const auto& stroke = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const std::optional<Lock> lock = LockOfKey(static_cast<int>(stroke.vkCode));
    // A lock toggles on a key-down while its key is up; the key-up and a
    // repeated key-down change nothing.
    const bool toggles = lock && keyDown && !seen->down[IndexOf(*lock)];
    if (lock) seen->down[IndexOf(*lock)] = keyDown;
    const uintptr_t sequence = stroke.dwExtraInfo & kOwnSequenceMask;
    if ((stroke.flags & LLKHF_INJECTED) != 0 && (stroke.dwExtraInfo & ~kOwnSequenceMask) == seen->ownTag &&
        sequence != 0) {
      const auto number = static_cast<uint32_t>(sequence);
      if (number > seen->ownSeenUpTo.load()) seen->ownSeenUpTo.store(number);
    } else if (keyDown && lock) {
      if (seen->watched[IndexOf(*lock)].load()) seen->stray.store(true);
      if (toggles && *lock == Lock::kScroll) seen->strayScroll.fetch_add(1);
    }
  }
  return CallNextHookEx(nullptr, code, message, data);
}

struct ThreadStart {
  LockKeyHook::Seen* seen = nullptr;
  HANDLE ready = nullptr;
  bool installed = false;
};

DWORD WINAPI RunHook(void* parameter) {
  auto* start = static_cast<ThreadStart*>(parameter);
  hookSeen = start->seen;
  // The thread's message queue, so that the owner's WM_QUIT can reach it.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, OnKeyStroke, GetModuleHandleW(nullptr), 0);
  start->installed = hook != nullptr;
  SetEvent(start->ready);  // start is gone after this
  if (hook == nullptr) return 0;
  // Windows calls the hook from within this loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
  }
  UnhookWindowsHookEx(hook);
  return 0;
}

}  // namespace

LockKeyHook::LockKeyHook(uintptr_t ownTag) {
  seen_.ownTag = ownTag;
  ThreadStart start;
  start.seen = &seen_;
  start.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (start.ready == nullptr) return;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, RunHook, &start, 0, &threadId);
  if (thread != nullptr) {
    WaitForSingleObject(start.ready, INFINITE);
    if (start.installed) {
      thread_ = thread;
      threadId_ = threadId;
      installed_ = true;
    } else {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  }
  CloseHandle(start.ready);
}

LockKeyHook::~LockKeyHook() {
  if (thread_ == nullptr) return;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
}

void LockKeyHook::Watch(int virtualKey) {
  const std::optional<Lock> lock = LockOfKey(virtualKey);
  if (lock) seen_.watched[IndexOf(*lock)].store(true);
}

}  // namespace morvane
