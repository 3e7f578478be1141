// What the private servers of the X11 tests (Xvfb, weston with XWayland)
// share: reading the log a server writes, and ending the server.
#ifndef MORVANE_TESTING_CHILD_PROCESS_H_
#define MORVANE_TESTING_CHILD_PROCESS_H_

#include <sys/types.h>

#include <string>

namespace morvane {

// The whole file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Sends pid SIGTERM and waits for it to end, then sets pid to -1. Does
// nothing when pid is not above 0.
void TerminateChild(pid_t& pid);

}  // namespace morvane

#endif  // MORVANE_TESTING_CHILD_PROCESS_H_
