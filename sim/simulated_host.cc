#include "sim/simulated_host.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace morvane {
namespace {

// A key-down record puts its key down, a key-up record lifts it.
void TrackKeysDown(std::vector<uint16_t>& down, unsigned count, const KeyboardRecord* records) {
  for (unsigned i = 0; i < count; ++i) {
    const uint16_t key = records[i].virtualKey;
    if ((records[i].flags & kKeyEventKeyUp) == 0) {
      down.push_back(key);
    } else {
      const auto at = std::find(down.begin(), down.end(), key);
      if (at != down.end()) down.erase(at);
    }
  }
}

}  // namespace

// The mask keeps 16 bits, so the text is at most "0xffff" and fits the buffer. The width of 2 pads
// short values but cuts nothing: 5 gives "0x05" and 0xabc gives "0xabc".
std::string VirtualKeyText(int virtualKey) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(virtualKey) & 0xFFFFu);
  return text;
}

LockLevels LevelsBeforeTimeline(const SimulatedHostState& state) {
  LockLevels levels{state.locks[0], state.locks[1], state.locks[2]};
  LockLevels seen;  // locks whose first change was found
  for (const IndicatorEvent& event : state.timeline) {
    if (event.kind != IndicatorEvent::Kind::kChange || LevelOf(seen, event.lock)) continue;
    SetLevel(seen, event.lock, true);
    SetLevel(levels, event.lock, !event.on);
  }
  return levels;
}

void SimulatedHost::BeginCall() {
  ++state_.hostCalls;
  interruptedNow_ = state_.interruptAtCall == state_.hostCalls && stop_ != nullptr;
  if (interruptedNow_) {
    stop_->Raise(state_.interruptStatus);
    MarkStop();
  }
}

void SimulatedHost::EndCall(const std::string& line) {
  const bool keeps = log_.keeps();
  if (keeps) log_.Add(line);
  if (interruptedNow_ && keeps) log_.Add("Interrupt " + std::to_string(state_.interruptStatus));
  for (const StrayChange& stray : state_.strays) {
    if (stray.afterCall != state_.hostCalls) continue;
    const size_t index = IndexOf(stray.lock);
    bool& on = state_.locks[index];
    on = !on;
    state_.timeline.push_back({IndicatorEvent::Kind::kChange, state_.clockMs * 1000, stray.lock, on});
    state_.timeline.push_back({IndicatorEvent::Kind::kBatchEnd, state_.clockMs * 1000, Lock::kCaps, false});
    if (state_.lockKnown[index]) {
      state_.strayNoticed = true;
      if (stray.lock == Lock::kScroll) ++state_.strayScrollChanges;
    }
    if (keeps) log_.Add("Stray " + VirtualKeyText(VirtualKeyOf(stray.lock)) + " -> " + (on ? "1" : "0"));
  }
}

int16_t SimulatedHost::GetKeyState(int virtualKey) {
  BeginCall();
  const std::optional<Lock> lock = LockOfKey(virtualKey);
  const int16_t state = lock && state_.locks[IndexOf(*lock)] ? 1 : 0;
  if (lock) state_.lockKnown[IndexOf(*lock)] = true;
  EndCall(log_.keeps() ? "GetKeyState " + VirtualKeyText(virtualKey) + " -> " + std::to_string(state) : "");
  return state;
}

// A batch not applied comes first: after the closing key-down it is the only
// report that still counts, and a stray change then must not hide it. A
// keyboard gone comes next: the stray change may be its going.
Disturbance SimulatedHost::CheckDisturbance() {
  const Disturbance disturbance = Noticed();
  if (disturbance != Disturbance::kNone) MarkStop();
  return disturbance;
}

Disturbance SimulatedHost::Noticed() const {
  if (state_.ignoredNoticed) return Disturbance::kNotApplied;
  if (state_.keyboardGoneFromCall > 0 && state_.hostCalls >= state_.keyboardGoneFromCall) {
    return Disturbance::kKeyboardGone;
  }
  if (state_.strayNoticed) return Disturbance::kStrayChange;
  return Disturbance::kNone;
}

void SimulatedHost::MarkStop() {
  if (state_.stopAtEvent < 0) state_.stopAtEvent = static_cast<long>(state_.timeline.size());
}

unsigned SimulatedHost::SendInput(unsigned count, const KeyboardRecord* records, int /*recordSize*/) {
  BeginCall();
  ++state_.sendInputCalls;
  const bool refused = state_.refuseFromCall > 0 && state_.sendInputCalls >= state_.refuseFromCall;
  std::string line;
  if (log_.keeps()) {
    const bool keyUp = count > 0 && (records[0].flags & kKeyEventKeyUp) != 0;
    line = keyUp ? "SendInput up" : "SendInput down";
    for (unsigned i = 0; i < count; ++i) {
      line += ' ';
      line += VirtualKeyText(records[i].virtualKey);
    }
  }
  const unsigned injected = refused ? 0 : count;
  TrackKeysDown(state_.keysDown, injected, records);
  const bool ignored = !refused && state_.ignoreFromCall > 0 && state_.sendInputCalls >= state_.ignoreFromCall;
  if (ignored) state_.ignoredNoticed = true;
  if (!refused && !ignored) {
    for (unsigned i = 0; i < count; ++i) {
      const std::optional<Lock> lock = LockOfKey(records[i].virtualKey);
      if (!lock || (records[i].flags & kKeyEventKeyUp) != 0) continue;
      bool& on = state_.locks[IndexOf(*lock)];
      on = !on;
      state_.lockKnown[IndexOf(*lock)] = true;
      state_.timeline.push_back({IndicatorEvent::Kind::kChange, state_.clockMs * 1000, *lock, on});
    }
    state_.timeline.push_back({IndicatorEvent::Kind::kBatchEnd, state_.clockMs * 1000, Lock::kCaps, false});
  }
  EndCall(log_.keeps() ? line + " -> " + std::to_string(injected) : "");
  return injected;
}

// A wait cut short by the stop request still advances the clock by the whole
// wait: the trace shows what was asked for.
void SimulatedHost::Sleep(uint32_t milliseconds) {
  BeginCall();
  // The clock moves before EndCall, so a stray change after the wait is stamped with its end.
  state_.clockMs += milliseconds;
  state_.sleeps.push_back(milliseconds);
  EndCall(log_.keeps() ? "Sleep " + std::to_string(milliseconds) : "");
}

}  // namespace morvane
