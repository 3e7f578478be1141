// The wait of the key sources (terminal, event devices, X server) for
// their next input: on some of their files, bounded in time, ended by the
// run's stop request.
#ifndef MORVANE_PLATFORM_LINUX_INPUT_WAIT_H_
#define MORVANE_PLATFORM_LINUX_INPUT_WAIT_H_

#include <cstdint>
#include <vector>

#include "keycheck/key_source.h"
#include "ledlink/stop_request.h"

namespace morvane {

enum class InputWait {
  kReady,  // a file has input (or an error to read)
  kTimedOut,
  kStopped,  // stop was raised
};

// Waits no longer than timeoutMs until one of fds can be read (a hangup or
// an error counts: the read then says so). A stop request ends it within
// 100 ms, also one that came before the wait began. ready gets, for each
// file, whether it can be read.
InputWait WaitForInput(const std::vector<int>& fds, uint32_t timeoutMs, const StopRequest* stop,
                       std::vector<bool>& ready);

// What a raised stop means to a key source: SIGHUP, which comes when the
// terminal the check runs in closes, ends the check as a closed source does
// (status 1, the terminal's own source alike); any other stop is a stop.
KeyWait KeyWaitOfStop(const StopRequest& stop);

// Whether the file's other end has hung up (a closed terminal).
bool HungUp(int fd);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_INPUT_WAIT_H_
