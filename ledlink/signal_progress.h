// What the encoder tells whoever shows the user how far the LED signal has
// come. Only called when someone watches (a terminal); the signal itself does
// not depend on it.
#ifndef MORVANE_LEDLINK_SIGNAL_PROGRESS_H_
#define MORVANE_LEDLINK_SIGNAL_PROGRESS_H_

#include <cstdint>

#include "ledlink/lock.h"

namespace morvane {

class SignalProgress {
 public:
  virtual ~SignalProgress() = default;
  // Before the first key goes down: the message length and how long the
  // whole signal will take, waits only.
  virtual void Begin(int length, uint64_t expectedMs) = 0;
  // Right before Begin: which locks were on when the signal first read
  // them (the signal leaves them all off).
  virtual void LocksBefore(const LockLevels& on) { static_cast<void>(on); }
  // After every wait: the bytes whose four symbols are out, and the waits
  // still to come.
  virtual void Advance(int bytesSent, uint64_t leftMs) = 0;
  // When the signal ends early, before the clean-up's first key goes down:
  // how long the clean-up's waits take (it switches the lights off in a way
  // the key device does not take for a message; no stop cuts it short).
  virtual void Stopping(uint64_t cleanUpMs) { static_cast<void>(cleanUpMs); }
  // At every end, before the encoder returns.
  virtual void End() = 0;
};

// The longest single wait while someone watches: the progress shown is never
// older than this.
inline constexpr uint32_t kProgressIntervalMs = 500;

}  // namespace morvane

#endif  // MORVANE_LEDLINK_SIGNAL_PROGRESS_H_
