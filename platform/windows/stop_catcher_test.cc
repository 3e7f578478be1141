// The console-event catcher, through its handler as Windows calls it: Wine
// delivers a Ctrl+C to a program (morvane.exe is tested with one end to end),
// but cannot generate Ctrl+Break, a closing console window, logoff or
// shutdown.
#include "platform/windows/stop_catcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ledlink/stop_request.h"
#include "platform/platform.h"

#include <windows.h>

namespace morvane {
namespace {

struct EventCase {
  const char* name;
  DWORD event;
  bool endsProcess;  // Windows ends the process once the handler returns
};

const EventCase kEvents[] = {
    {"Ctrl+C", CTRL_C_EVENT, false},
    {"Ctrl+Break", CTRL_BREAK_EVENT, false},
    {"console closed", CTRL_CLOSE_EVENT, true},
    {"logoff", CTRL_LOGOFF_EVENT, true},
    {"shutdown", CTRL_SHUTDOWN_EVENT, true},
};

// The handler on a thread of its own, as Windows calls it; notes whether the
// catcher was gone when it returned.
struct HandlerCall {
  HandlerCall(DWORD event, const std::atomic<bool>& catcherGone)
      : thread([this, event, &catcherGone] {
          handled = HandleConsoleEvent(event);
          catcherGoneOnReturn = catcherGone.load();
        }) {}
  bool handled = false;
  bool catcherGoneOnReturn = false;
  std::thread thread;
};

TEST(ConsoleEventTest, EveryEventStopsTheSignalAndAnEndingOneWaitsForTheCleanUp) {
  for (const EventCase& c : kEvents) {
    SCOPED_TRACE(c.name);
    StopRequest stop;
    std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
    std::atomic<bool> catcherGone{false};
    HandlerCall call(c.event, catcherGone);
    for (int i = 0; i < 5000 && !stop.Raised(); ++i) ::Sleep(1);
    EXPECT_EQ(stop.Status(), 130);
    if (c.endsProcess) {
      // Time for a handler that does not wait to return.
      ::Sleep(100);
    } else {
      call.thread.join();
    }
    catcherGone.store(true);
    catcher.reset();
    if (call.thread.joinable()) call.thread.join();
    EXPECT_TRUE(call.handled);
    if (c.endsProcess) {
      EXPECT_TRUE(call.catcherGoneOnReturn);
    }
  }
}

TEST(ConsoleEventTest, AClosingConsoleAfterCtrlCStillWaitsForTheCleanUp) {
  StopRequest stop;
  std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
  EXPECT_TRUE(HandleConsoleEvent(CTRL_C_EVENT));
  std::atomic<bool> catcherGone{false};
  HandlerCall close(CTRL_CLOSE_EVENT, catcherGone);
  ::Sleep(100);
  catcherGone.store(true);
  catcher.reset();
  close.thread.join();
  EXPECT_TRUE(close.handled);
  EXPECT_TRUE(close.catcherGoneOnReturn);
}

TEST(ConsoleEventTest, WithoutACatcherWindowsHandlesTheEvent) {
  StopRequest stop;
  CatchStopRequests(stop).reset();
  for (const EventCase& c : kEvents) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(HandleConsoleEvent(c.event));
  }
  EXPECT_FALSE(stop.Raised());
}

}  // namespace
}  // namespace morvane
