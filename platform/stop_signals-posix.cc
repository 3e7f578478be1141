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

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The status a shell reports for a process that such a signal ended.
void OnStopSignal(int signalNumber) {
  StopRequest* stop = caughtFor;
  if (stop != nullptr) stop->Raise(128 + signalNumber);
}

bool IsIgnored(int signalNumber) {
  struct sigaction current {};
  return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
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
    for (size_t i = 0; i < std::size(kCaught); ++i) {
      // A signal the process was started with ignored stays ignored: nohup
      // ignores SIGHUP, a shell without job control SIGINT and SIGQUIT for
      // its background jobs.
      caught_[i] = !IsIgnored(kCaught[i]) && sigaction(kCaught[i], &action, &previous_[i]) == 0;
    }
    // Standard output or error on a pipe whose reader has gone must not end
    // the process mid-signal: the write fails instead and its text is
    // dropped.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipeIgnored_ = sigaction(SIGPIPE, &ignore, &previousPipe_) == 0;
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
    for (size_t i = 0; i < std::size(kCaught); ++i) {
      if (caught_[i]) sigaction(kCaught[i], &previous_[i], nullptr);
    }
    if (pipeIgnored_) sigaction(SIGPIPE, &previousPipe_, nullptr);
    caughtFor = nullptr;
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }

 private:
  struct sigaction previous_[std::size(kCaught)]{};
  bool caught_[std::size(kCaught)]{};
  struct sigaction previousPipe_ {};
  bool pipeIgnored_ = false;
  sigset_t previousMask_{};
};

}  // namespace

std::unique_ptr<StopRequestCatcher> CatchStopRequests(StopRequest& stop) {
  return std::make_unique<PosixStopCatcher>(stop);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace morvane
