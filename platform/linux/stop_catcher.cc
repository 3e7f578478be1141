// Ctrl+C and the like during the LED signal, on POSIX systems.
#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// Ctrl+Z: before the first light the run suspends at once, and the
// countdown starts again once it goes on (fg); once the lights change it
// is kept for after the result.
void OnSuspendRequest(int /*signo*/) {
  StopRequest* stop = caughtFor;
  if (stop == nullptr) return;
  if (stop->LightsChanging()) {
    stop->AskSuspend();
    return;
  }
  const int saved = errno;
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  struct sigaction ours {};
  sigaction(SIGTSTP, &usual, &ours);
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  stop->NoteResumed();
  errno = saved;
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
    // message; once the lights change it takes effect after the result
    // instead (OnSuspendRequest). A shell without job control starts its
    // jobs with it ignored: so it stays.
    struct sigaction suspend {};
    suspend.sa_handler = OnSuspendRequest;
    sigemptyset(&suspend.sa_mask);
    suspend.sa_flags = SA_RESTART;
    suspendCaught_ = !IsIgnored(SIGTSTP) && sigaction(SIGTSTP, &suspend, &previousSuspend_) == 0;
    // Standard output or error on a pipe whose reader has gone must not end
    // the process either: held back, SIGPIPE leaves the write failing, and
    // its text is dropped. Blocked rather than ignored, since a keyboard
    // host sets and puts back SIGPIPE's handling on its own (the X11 host).
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGPIPE);
    sigprocmask(SIG_BLOCK, &held, &previousMask_);
  }
  PosixStopCatcher(const PosixStopCatcher&) = delete;
  PosixStopCatcher& operator=(const PosixStopCatcher&) = delete;
  PosixStopCatcher(PosixStopCatcher&&) = delete;
  PosixStopCatcher& operator=(PosixStopCatcher&&) = delete;
  // The stop signals get their earlier handling back; SIGPIPE stays held
  // back, so that a write to a pipe whose reader has gone still fails
  // rather than ends the process, and Ctrl+Z stays kept for after the
  // result, which the run prints next.
  void StopCatching() override {
    for (size_t i = 0; i < std::size(kCaught); ++i) {
      if (caught_[i]) sigaction(kCaught[i], &previous_[i], nullptr);
      caught_[i] = false;
    }
  }
  // Ctrl+Z gets its earlier handling back and, pressed during the signal,
  // its effect: the job stops now, after the result line.
  ~PosixStopCatcher() override {
    StopCatching();
    StopRequest* stop = caughtFor;
    caughtFor = nullptr;
    if (suspendCaught_) {
      sigaction(SIGTSTP, &previousSuspend_, nullptr);
      if (stop != nullptr && stop->SuspendAsked()) raise(SIGTSTP);
    }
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
  struct sigaction previousSuspend_ {};
  bool suspendCaught_ = false;
  sigset_t previousMask_{};
};

}  // namespace

std::unique_ptr<StopRequestCatcher> CatchStopRequests(StopRequest& stop) {
  return std::make_unique<PosixStopCatcher>(stop);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace morvane
