#include "sim/simulated_key_source.h"

#include <algorithm>

namespace morvane {

KeyWait SimulatedKeySource::NextKey(uint32_t timeoutMs, KeyEvent& event) {
  if (stop_ != nullptr && state_.stopBefore >= 0 && state_.next == static_cast<size_t>(state_.stopBefore)) {
    stop_->Raise(state_.stopStatus);
  }
  if (stop_ != nullptr && stop_->Raised()) return KeyWait::kStopped;
  const uint64_t untilMs = state_.clockMs + timeoutMs;
  if (state_.next >= state_.events.size()) {
    if (state_.closesAtEnd) return KeyWait::kClosed;
    state_.clockMs = untilMs;
    return KeyWait::kTimedOut;
  }
  const KeyEvent& coming = state_.events[state_.next];
  if (coming.timeMs > untilMs) {
    state_.clockMs = untilMs;
    return KeyWait::kTimedOut;
  }
  state_.clockMs = std::max(state_.clockMs, coming.timeMs);
  event = coming;
  ++state_.next;
  return KeyWait::kKey;
}

}  // namespace morvane
