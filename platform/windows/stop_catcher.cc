// Ctrl+C, Ctrl+Break and closing the console window during the LED signal,
// on Windows.
#include "platform/windows/stop_catcher.h"

#include <io.h>

#include <cstdio>
#include <memory>

#include "platform/platform.h"

// After the tool's own headers: windows.h defines some of their names as
// macros.
#include <windows.h>

namespace morvane {
namespace {

// Every console event ends the run with the status Ctrl+C gives.
constexpr int kInterruptedStatus = 130;

// The handler runs on a thread Windows starts for each event and reaches the
// catcher through this; one catcher at a time sets it. The events are never
// closed: a handler may still hold one after the catcher is gone.
struct ConsoleCatch {
  SRWLOCK lock = SRWLOCK_INIT;
  StopRequest* stop = nullptr;  // guarded by lock
  HANDLE raised = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set when the catcher is gone
};

ConsoleCatch& TheCatch() {
  static ConsoleCatch theCatch;
  return theCatch;
}

BOOL WINAPI OnConsoleEvent(DWORD event) { return HandleConsoleEvent(event) ? TRUE : FALSE; }

class Win32StopCatcher final : public StopRequestCatcher {
 public:
  explicit Win32StopCatcher(StopRequest& stop) {
    ConsoleCatch& theCatch = TheCatch();
    AcquireSRWLockExclusive(&theCatch.lock);
    theCatch.stop = &stop;
    ResetEvent(theCatch.raised);
    ResetEvent(theCatch.released);
    ReleaseSRWLockExclusive(&theCatch.lock);
    installed_ = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  }
  Win32StopCatcher(const Win32StopCatcher&) = delete;
  Win32StopCatcher& operator=(const Win32StopCatcher&) = delete;
  Win32StopCatcher(Win32StopCatcher&&) = delete;
  Win32StopCatcher& operator=(Win32StopCatcher&&) = delete;
  ~Win32StopCatcher() override {
    ConsoleCatch& theCatch = TheCatch();
    if (installed_) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    AcquireSRWLockExclusive(&theCatch.lock);
    theCatch.stop = nullptr;
    ResetEvent(theCatch.raised);
    ReleaseSRWLockExclusive(&theCatch.lock);
    // The clean-up is done and its message printed: the handler of a close
    // event may let Windows end the process now.
    SetEvent(theCatch.released);
  }

 private:
  bool installed_ = false;
};

}  // namespace

void* StopRaisedEvent() { return TheCatch().raised; }

bool HandleConsoleEvent(unsigned long event) {
  ConsoleCatch& theCatch = TheCatch();
  // Under the lock, so that the request is not destroyed while it is raised.
  AcquireSRWLockExclusive(&theCatch.lock);
  StopRequest* stop = theCatch.stop;
  if (stop != nullptr) {
    stop->Raise(kInterruptedStatus);
    SetEvent(theCatch.raised);
  }
  ReleaseSRWLockExclusive(&theCatch.lock);
  if (stop == nullptr) return false;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(theCatch.released, kCloseWaitMs);
  }
  return true;
}

std::unique_ptr<StopRequestCatcher> CatchStopRequests(StopRequest& stop) {
  return std::make_unique<Win32StopCatcher>(stop);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace morvane
