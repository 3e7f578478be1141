// Ctrl+C and the like during the LED signal, on POSIX systems.
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "platform/platform.h"

namespace morvane {
namespace {

// The signal handler can only reach the request through a global; one
// catcher at a time sets it.
StopRequest* volatile caughtFor = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

// The status a shell reports for a process that such a signal ended.
void OnStopSignal(int signalNumber) {
  StopRequest* stop = caughtFor;
  if (stop != nullptr) stop->Raise(128 + signalNumber);
}

class PosixStopCatcher final : public StopRequestCatcher {
 public:
  explicit PosixStopCatcher(StopRequest& stop) {
    caughtFor = &stop;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : kCaught) sigaddset(&action.sa_mask, number);
    // Reads and writes resume after the handler; the hosts' sleeps do not
    // (nanosleep never restarts), so a wait ends early.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kCaught); ++i) sigaction(kCaught[i], &action, &previous_[i]);
    // Ctrl+Z would stop the process with the locks half-way through the
    // message; it takes effect once the signal is over instead.
    sigset_t stopKeys;
    sigemptyset(&stopKeys);
    sigaddset(&stopKeys, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stopKeys, &previousMask_);
  }
  PosixStopCatcher(const PosixStopCatcher&) = delete;
  PosixStopCatcher& operator=(const PosixStopCatcher&) = delete;
  PosixStopCatcher(PosixStopCatcher&&) = delete;
  PosixStopCatcher& operator=(PosixStopCatcher&&) = delete;
  ~PosixStopCatcher() override {
    for (size_t i = 0; i < std::size(kCaught); ++i) sigaction(kCaught[i], &previous_[i], nullptr);
    caughtFor = nullptr;
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }

 private:
  struct sigaction previous_[std::size(kCaught)]{};
  sigset_t previousMask_{};
};

}  // namespace

std::unique_ptr<StopRequestCatcher> CatchStopRequests(StopRequest& stop) {
  return std::make_unique<PosixStopCatcher>(stop);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace morvane
