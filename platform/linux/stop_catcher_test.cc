#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace morvane {
namespace {

// Sets a signal's disposition for the test and puts back the one the test
// process had.
class Disposition {
 public:
  Disposition(int number, void (*handler)(int)) : number_(number) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, &saved_);
  }
  ~Disposition() { sigaction(number_, &saved_, nullptr); }
  Disposition(const Disposition&) = delete;
  Disposition& operator=(const Disposition&) = delete;

 private:
  int number_;
  struct sigaction saved_ {};
};

void (*HandlerOf(int number))(int) {
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  return current.sa_handler;
}

void OwnHandler(int /*number*/) {}

struct StopRequestCase {
  const char* name;
  int number;
  int status;
};

const StopRequestCase kStopRequests[] = {
    {"SIGINT", SIGINT, 130},
    {"SIGTERM", SIGTERM, 143},
    {"SIGHUP", SIGHUP, 129},
    {"SIGQUIT", SIGQUIT, 131},
};

// While caught, each request raises the stop with its status and the
// process goes on; afterwards the previous handling is back.
TEST(StopCatcherTest, EachRequestRaisesItsStatusWhileCaught) {
  for (const StopRequestCase& c : kStopRequests) {
    SCOPED_TRACE(c.name);
    const Disposition before(c.number, OwnHandler);
    StopRequest stop;
    {
      const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
      ASSERT_EQ(raise(c.number), 0);
      EXPECT_EQ(stop.Status(), c.status);
    }
    EXPECT_EQ(HandlerOf(c.number), &OwnHandler);
  }
}

// A request the process inherited as ignored stays ignored, and changes
// nothing: the signal goes on.
TEST(StopCatcherTest, AnInheritedIgnoredRequestStaysIgnored) {
  for (const StopRequestCase& c : kStopRequests) {
    SCOPED_TRACE(c.name);
    const Disposition ignored(c.number, SIG_IGN);
    StopRequest stop;
    {
      const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
      EXPECT_EQ(HandlerOf(c.number), SIG_IGN);
      ASSERT_EQ(raise(c.number), 0);
      EXPECT_FALSE(stop.Raised());
    }
    EXPECT_EQ(HandlerOf(c.number), SIG_IGN);
  }
}

// A write to a pipe whose reader has gone fails while caught, instead of
// ending the process (a test that fails here dies of SIGPIPE), also when
// something else sets SIGPIPE's handling meanwhile, as the X11 host does
// when it closes; afterwards SIGPIPE is handled as before, and none is left
// waiting.
TEST(StopCatcherTest, AClosedPipeFailsTheWriteWhileCaught) {
  struct Case {
    void (*before)(int);
    void (*meanwhile)(int);  // null: left alone
  };
  const Case cases[] = {
      {SIG_DFL, nullptr}, {&OwnHandler, nullptr}, {SIG_IGN, nullptr}, {SIG_IGN, SIG_DFL}, {SIG_DFL, SIG_DFL},
  };
  for (const Case& c : cases) {
    const Disposition before(SIGPIPE, c.before);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    StopRequest stop;
    {
      const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
      std::unique_ptr<Disposition> meanwhile;
      if (c.meanwhile != nullptr) meanwhile = std::make_unique<Disposition>(SIGPIPE, c.meanwhile);
      errno = 0;
      EXPECT_EQ(write(ends[1], "x", 1), -1);
      EXPECT_EQ(errno, EPIPE);
    }
    close(ends[1]);
    EXPECT_FALSE(stop.Raised());
    EXPECT_EQ(HandlerOf(SIGPIPE), c.before);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  }
}

// Ctrl+Z once the lights change: kept on the stop request, the process goes
// on, and only the catcher's end (after the run's result) hands it to the
// handling the process had before.
int ownSuspends = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
void CountSuspend(int /*number*/) { ++ownSuspends; }

TEST(StopCatcherTest, StopKeyKeptForAfterTheResultOnceTheLightsChange) {
  const Disposition own(SIGTSTP, CountSuspend);
  ownSuspends = 0;
  StopRequest stop;
  {
    const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
    stop.MarkLightsChanging();
    ASSERT_EQ(raise(SIGTSTP), 0);
    EXPECT_TRUE(stop.SuspendAsked());
    EXPECT_EQ(ownSuspends, 0);
    catcher->StopCatching();
    EXPECT_EQ(ownSuspends, 0) << "the suspension came before the result";
    EXPECT_FALSE(stop.Raised());
  }
  EXPECT_EQ(ownSuspends, 1);
  EXPECT_EQ(HandlerOf(SIGTSTP), &CountSuspend);
}

// In a child of its own, as it really stops: the parent sees it stopped,
// lets it go on, and the child reports one resumption, no suspension kept.
// Valgrind and AddressSanitizer take over the process's signals: under
// them SIGTSTP's default action stops nothing.
bool SignalsTakenOver() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
#endif
}

TEST(StopCatcherTest, StopKeyBeforeTheLightsSuspendsAtOnce) {
  if (SignalsTakenOver()) GTEST_SKIP() << "SIGTSTP stops no process under valgrind or the sanitizers";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own under this process: never an orphaned one, in which
    // the kernel would discard the stop (as under a test runner's group).
    setpgid(0, 0);
    signal(SIGTSTP, SIG_DFL);
    StopRequest stop;
    const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
    raise(SIGTSTP);
    _exit(stop.Resumptions() == 1 && !stop.SuspendAsked() && !stop.Raised() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status)) << "exited " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Once the catcher stops catching, the stop signals have their earlier
// handling again, while a write to a pipe whose reader has gone still fails
// instead of ending the process; Ctrl+Z gets its own back when the catcher
// goes.
TEST(StopCatcherTest, StopCatchingGivesTheStopRequestsBackButHoldsSigpipe) {
  const Disposition ownTerm(SIGTERM, OwnHandler);
  const Disposition ownStopKey(SIGTSTP, OwnHandler);
  const Disposition pipeDefault(SIGPIPE, SIG_DFL);
  StopRequest stop;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  {
    const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop);
    catcher->StopCatching();
    EXPECT_EQ(HandlerOf(SIGTERM), &OwnHandler);
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_FALSE(stop.Raised());
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    EXPECT_EQ(sigismember(&blocked, SIGTSTP), 0);
    EXPECT_EQ(sigismember(&blocked, SIGPIPE), 1);
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  close(ends[1]);
  EXPECT_EQ(HandlerOf(SIGTERM), &OwnHandler);
  EXPECT_EQ(HandlerOf(SIGTSTP), &OwnHandler);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace morvane
