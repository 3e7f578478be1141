#include "platform/lock_key_hook-win32.h"

#include "ledlink/keyboard_host.h"

// After the tool's own headers: windows.h defines the lock-key names, which
// keyboard_host.h declares as constants, as macros.
#include <windows.h>

namespace morvane {
namespace {

// A low-level hook has no context argument; it runs on the thread that
// installed it, so each hook thread keeps its own.
thread_local LockKeyHook::Seen* hookSeen = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Windows skips, and after repeated delays removes, a low-level hook that
// does not return quickly: this one only records.
LRESULT CALLBACK OnKeyStroke(int code, WPARAM message, LPARAM data) {
  LockKeyHook::Seen* seen = hookSeen;
  if (code == HC_ACTION && seen != nullptr) {
    const auto& stroke = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if ((stroke.flags & LLKHF_INJECTED) != 0 && stroke.dwExtraInfo == seen->ownTag) {
      seen->lastOwnTicks.store(Ticks());
    } else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
      // A lock toggles on its key-down; the key-up changes nothing.
      const int lock = LockKeyIndex(static_cast<int>(stroke.vkCode));
      if (lock >= 0 && seen->watched[lock].load()) seen->stray.store(true);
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
  const int lock = LockKeyIndex(virtualKey);
  if (lock >= 0) seen_.watched[lock].store(true);
}

}  // namespace morvane
