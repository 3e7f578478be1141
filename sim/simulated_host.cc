#include "sim/simulated_host.h"

#include <cstdio>
#include <optional>
#include <string>

namespace morvane {
namespace {

std::optional<Lock> LockOf(int virtualKey) {
  switch (virtualKey) {
    case VK_CAPITAL:
      return Lock::kCaps;
    case VK_NUMLOCK:
      return Lock::kNum;
    case VK_SCROLL:
      return Lock::kScroll;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string VirtualKeyText(int virtualKey) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(virtualKey) & 0xFFFFu);
  return text;
}

IndicatorLevels LevelsBeforeTimeline(const SimulatedHostState& state) {
  IndicatorLevels levels{state.locks[0], state.locks[1], state.locks[2]};
  IndicatorLevels seen;  // locks whose first change was found
  for (const IndicatorEvent& event : state.timeline) {
    if (event.kind != IndicatorEvent::Kind::kChange || LevelOf(seen, event.lock)) continue;
    SetLevel(seen, event.lock, true);
    SetLevel(levels, event.lock, !event.on);
  }
  return levels;
}

int16_t SimulatedHost::GetKeyState(int virtualKey) {
  const std::optional<Lock> lock = LockOf(virtualKey);
  const int16_t state = lock && state_.locks[static_cast<int>(*lock)] ? 1 : 0;
  log_.Add("GetKeyState " + VirtualKeyText(virtualKey) + " -> " + std::to_string(state));
  return state;
}

unsigned SimulatedHost::SendInput(unsigned count, const KeyboardRecord* records, int /*recordSize*/) {
  ++state_.sendInputCalls;
  const bool refused = state_.refuseFromCall > 0 && state_.sendInputCalls >= state_.refuseFromCall;
  std::string line = "SendInput";
  const bool keyUp = count > 0 && (records[0].flags & KEYEVENTF_KEYUP) != 0;
  line += keyUp ? " up" : " down";
  for (unsigned i = 0; i < count; ++i) {
    line += ' ';
    line += VirtualKeyText(records[i].virtualKey);
  }
  const unsigned injected = refused ? 0 : count;
  if (!refused) {
    for (unsigned i = 0; i < count; ++i) {
      const std::optional<Lock> lock = LockOf(records[i].virtualKey);
      if (!lock || (records[i].flags & KEYEVENTF_KEYUP) != 0) continue;
      bool& on = state_.locks[static_cast<int>(*lock)];
      on = !on;
      state_.timeline.push_back({IndicatorEvent::Kind::kChange, state_.clockMs * 1000, *lock, on});
    }
    state_.timeline.push_back({IndicatorEvent::Kind::kBatchEnd, state_.clockMs * 1000, Lock::kCaps, false});
  }
  log_.Add(line + " -> " + std::to_string(injected));
  return injected;
}

void SimulatedHost::Sleep(uint32_t milliseconds) {
  state_.clockMs += milliseconds;
  state_.sleeps.push_back(milliseconds);
  log_.Add("Sleep " + std::to_string(milliseconds));
}

}  // namespace morvane
