#include "platform/linux/input_wait.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/pacing.h"

namespace morvane {
namespace {

// A stop request raised just before poll began is seen within this time.
constexpr int64_t kStopLookMs = 100;

}  // namespace

InputWait WaitForInput(const std::vector<int>& fds, uint32_t timeoutMs, const StopRequest* stop,
                       std::vector<bool>& ready) {
  const int64_t untilNs = MonotonicNs() + int64_t{timeoutMs} * kNsPerMs;
  std::vector<pollfd> polled(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) polled[i] = pollfd{fds[i], POLLIN, 0};
  ready.assign(fds.size(), false);
  for (;;) {
    if (stop != nullptr && stop->Raised()) return InputWait::kStopped;
    const int64_t leftMs = (untilNs - MonotonicNs() + kNsPerMs - 1) / kNsPerMs;
    if (leftMs <= 0) return InputWait::kTimedOut;
    const int result = poll(polled.data(), polled.size(), static_cast<int>(std::min(leftMs, kStopLookMs)));
    if (result < 0 && errno != EINTR) return InputWait::kReady;  // the read says what went wrong
    if (result <= 0) continue;
    for (size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
    return InputWait::kReady;
  }
}

KeyWait KeyWaitOfStop(const StopRequest& stop) {
  // The status the stop catcher gives a signal: 128 and its number.
  return stop.Status() == 128 + SIGHUP ? KeyWait::kClosed : KeyWait::kStopped;
}

bool HungUp(int fd) {
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, 0) > 0 && (polled.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace morvane
