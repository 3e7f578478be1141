/*
 * Runs weston as a child process with its own runtime directory and log file, and learns from that
 * log which X display XWayland got. Start forks, polls the log until a display number appears,
 * then opens a connection to prove that the display answers. Stop ends the child before it deletes
 * the directory and the log. Start calls it first, and again when a step from the fork onwards
 * fails, so one object can be started repeatedly.
 */
#include "testing/weston_xwayland.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/child_process.h"

namespace morvane {
namespace {

constexpr int kStartTimeoutMs = 15'000;

void SleepMs(int milliseconds) {
  // Only the nanosecond field is filled, and nanosleep rejects a full second there, so
  // milliseconds must stay below 1000.
  const timespec pause{0, static_cast<long>(milliseconds) * 1'000'000};
  nanosleep(&pause, nullptr);
}

// weston logs "xserver listening on display :N" once XWayland's sockets are
// ready; empty until then.
std::string DisplayInLog(const std::string& log) {
  const std::string mark = "listening on display :";
  const size_t at = log.find(mark);
  if (at == std::string::npos) return "";
  size_t end = at + mark.size();
  while (end < log.size() && log[end] >= '0' && log[end] <= '9') ++end;
  // A log read in mid-write can end right after the colon; without a digit the display counts as
  // not ready.
  if (end == at + mark.size()) return "";
  // Steps back one character to keep the mark's colon: "listening on display :12" gives ":12".
  return log.substr(at + mark.size() - 1, end - (at + mark.size() - 1));
}

void RemoveDirectory(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string file = path;
      file += '/';
      file += name;
      unlink(file.c_str());
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

bool WestonXwayland::Start(std::string& error) {
  Stop();
  char dirTemplate[] = "/tmp/morvane-wayland-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    error = "cannot create a runtime directory for weston";
    return false;
  }
  runtimeDir_ = dirTemplate;
  logPath_ = runtimeDir_ + ".log";
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Goes down with the test process, also on a crash.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent pid reveals that.
    if (getppid() != parent) _exit(127);
    std::FILE* log = std::fopen(logPath_.c_str(), "w");
    if (log != nullptr) {
      dup2(fileno(log), 1);
      dup2(fileno(log), 2);
    }
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_SOCKET");
    unsetenv("DISPLAY");
    execlp("weston", "weston", "--backend=headless-backend.so", "--xwayland", "--no-config", "--idle-time=0",
           "--socket=wayland-morvane", static_cast<char*>(nullptr));
    std::fprintf(stderr, "cannot run weston: are the weston and xwayland packages installed?\n");
    _exit(127);
  }
  if (pid_ < 0) {
    error = "cannot fork for weston";
    Stop();
    return false;
  }
  for (int waited = 0; waited < kStartTimeoutMs; waited += 50) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the child, so its pid may be reused; forgetting it keeps Stop from
      // passing on a stale one.
      pid_ = -1;
      break;
    }
    display_ = DisplayInLog(ReadWholeFile(logPath_));
    if (!display_.empty()) break;
    SleepMs(50);
  }
  if (display_.empty()) {
    error = "weston did not start XWayland: " + ReadWholeFile(logPath_);
    Stop();
    return false;
  }
  // The first connection starts XWayland; Xlib waits for its answer.
  Display* probe = XOpenDisplay(display_.c_str());
  if (probe == nullptr) {
    error = "XWayland on " + display_ + " does not accept connections: " + ReadWholeFile(logPath_);
    Stop();
    return false;
  }
  XCloseDisplay(probe);
  return true;
}

void WestonXwayland::Stop() {
  TerminateChild(pid_);
  display_.clear();
  if (!runtimeDir_.empty()) RemoveDirectory(runtimeDir_);
  runtimeDir_.clear();
  if (!logPath_.empty()) std::remove(logPath_.c_str());
  logPath_.clear();
}

}  // namespace morvane
