#include "testing/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/child_process.h"

namespace morvane {
namespace {

constexpr int kStartTimeoutMs = 10'000;

}  // namespace

bool XvfbServer::Start(std::string& error) {
  Stop();
  char logTemplate[] = "/tmp/morvane-xvfb-XXXXXX";
  const int logFd = mkstemp(logTemplate);
  if (logFd < 0) {
    error = "cannot create a log file for Xvfb";
    return false;
  }
  logPath_ = logTemplate;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(logFd);
    error = "cannot create a pipe for Xvfb";
    return false;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Xvfb writes its display number to this descriptor once it accepts
    // connections. It goes down with the test process, also on a crash.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // The tests time the indicators by the server's own clock, so the server
    // must handle each batch when it arrives, not when a busy machine gets
    // round to it. Real-time scheduling where allowed (root); the server
    // sleeps between requests.
    sched_param realtime{};
    realtime.sched_priority = 10;
    sched_setscheduler(0, SCHED_FIFO, &realtime);
    dup2(logFd, 1);
    dup2(logFd, 2);
    if (ready[1] == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(ready[1], 3);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24",
           static_cast<char*>(nullptr));
    std::fprintf(stderr, "cannot run Xvfb: is the xvfb package installed?\n");
    _exit(127);
  }
  close(ready[1]);
  close(logFd);
  if (pid_ < 0) {
    close(ready[0]);
    error = "cannot fork for Xvfb";
    return false;
  }
  std::string number;
  pollfd waitFor{ready[0], POLLIN, 0};
  char c = 0;
  while (poll(&waitFor, 1, kStartTimeoutMs) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (c != '\n' || number.empty()) {
    error = "Xvfb did not start: " + ReadWholeFile(logPath_);
    Stop();
    return false;
  }
  display_ = ":" + number;
  realtime_ = sched_getscheduler(pid_) == SCHED_FIFO;
  return true;
}

bool XvfbServer::SetLayout(const std::string& layout, std::string& error) const {
  const pid_t child = fork();
  if (child < 0) {
    error = "cannot fork for setxkbmap";
    return false;
  }
  if (child == 0) {
    execlp("setxkbmap", "setxkbmap", "-display", display_.c_str(), layout.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = "setxkbmap " + layout + " failed on " + display_ + " (status " +
          std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "; x11-xkb-utils installed?)";
  return false;
}

void XvfbServer::Stop() {
  TerminateChild(pid_);
  display_.clear();
  if (!logPath_.empty()) std::remove(logPath_.c_str());
  logPath_.clear();
}

}  // namespace morvane
