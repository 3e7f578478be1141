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
void OnStopRequest(int signo) {
  StopRequest* stop = caughtFor;
  if (stop != nullptr) stop->Raise(128 + signo);
}

bool IsIgnored(int signo) {
  struct sigaction current {};
  return sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

class PosixStopCatcher final : public StopRequestCatcher {
 public:
  explicit PosixStopCatcher(StopRequest& stop) {
    caughtFor = &stop;
    struct sigaction action {};
    action.sa_handler = OnStopRequest;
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
    // Ctrl+Z would stop the process with the locks half-way through the
    // message; it takes effect once the signal is over instead. Standard
    // output or error on a pipe whose reader has gone must not end the
    // process either: held back, SIGPIPE leaves the write failing, and its
    // text is dropped. Blocked rather than ignored, since a keyboard host
    // sets and puts back SIGPIPE's handling on its own (the X11 host).
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGPIPE);
    sigprocmask(SIG_BLOCK, &held, &previousMask_);
  }
  PosixStopCatcher(const PosixStopCatcher&) = delete;
  PosixStopCatcher& operator=(const PosixStopCatcher&) = delete;
  PosixStopCatcher(PosixStopCatcher&&) = delete;
  PosixStopCatcher& operator=(PosixStopCatcher&&) = delete;
  // The stop signals get their earlier handling back, and Ctrl+Z its
  // effect; SIGPIPE stays held back, so that a write to a pipe whose reader
  // has gone still fails rather than ends the process.
  void StopCatching() override {
    for (size_t i = 0; i < std::size(kCaught); ++i) {
      if (caught_[i]) sigaction(kCaught[i], &previous_[i], nullptr);
      caught_[i] = false;
    }
    caughtFor = nullptr;
    if (sigismember(&previousMask_, SIGTSTP) == 0) {
      sigset_t stopKey;
      sigemptyset(&stopKey);
      sigaddset(&stopKey, SIGTSTP);
      sigprocmask(SIG_UNBLOCK, &stopKey, nullptr);
    }
  }
  ~PosixStopCatcher() override {
    StopCatching();
    // The SIGPIPEs of the failed writes go with the signal.
    if (sigismember(&previousMask_, SIGPIPE) == 0) {
      sigset_t brokenPipe;
      sigemptyset(&brokenPipe);
      sigaddset(&brokenPipe, SIGPIPE);
      const timespec now{};
      while (sigtimedwait(&brokenPipe, nullptr, &now) == SIGPIPE) {
      }
    }
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }

 private:
  struct sigaction previous_[std::size(kCaught)]{};
  bool caught_[std::size(kCaught)]{};
  sigset_t previousMask_{};
};

}  // namespace

std::unique_ptr<StopRequestCatcher> CatchStopRequests(StopRequest& stop) {
  return std::make_unique<PosixStopCatcher>(stop);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace morvane
