// Ctrl+C, Ctrl+Break and closing the console window during the LED signal,
// on Windows.
#include <io.h>

#include <cstdio>
#include <memory>

#include "platform/platform.h"

// After the tool's own headers: windows.h defines some of their names as
// macros.
#include <windows.h>

namespace morvane {
namespace {

// The handler runs on a thread of its own and reaches the request through a
// global; one catcher at a time sets it.
StopRequest* volatile caughtFor = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Every console event ends the run with the status Ctrl+C gives.
constexpr int kInterruptedStatus = 130;

BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
  StopRequest* stop = caughtFor;
  if (stop == nullptr) return FALSE;
  stop->Raise(kInterruptedStatus);
  return TRUE;
}

class Win32StopCatcher final : public StopRequestCatcher {
 public:
  explicit Win32StopCatcher(StopRequest& stop) {
    caughtFor = &stop;
    installed_ = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  }
  Win32StopCatcher(const Win32StopCatcher&) = delete;
  Win32StopCatcher& operator=(const Win32StopCatcher&) = delete;
  Win32StopCatcher(Win32StopCatcher&&) = delete;
  Win32StopCatcher& operator=(Win32StopCatcher&&) = delete;
  ~Win32StopCatcher() override {
    if (installed_) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    caughtFor = nullptr;
  }

 private:
  bool installed_ = false;
};

}  // namespace

std::unique_ptr<StopRequestCatcher> CatchStopRequests(StopRequest& stop) {
  return std::make_unique<Win32StopCatcher>(stop);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace morvane
