/*
 * Reads a file into a string, and ends a child process, blocking until it is gone.
 */
#include "testing/child_process.h"

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace morvane {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void TerminateChild(pid_t& pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    // Collects the exit status, so no zombie remains.
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

}  // namespace morvane
