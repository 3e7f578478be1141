#include "ledlink/lock.h"

namespace morvane {

const char* LockName(Lock lock) {
  switch (lock) {
    case Lock::kCaps:
      return "Caps Lock";
    case Lock::kNum:
      return "Num Lock";
    case Lock::kScroll:
      return "Scroll Lock";
  }
  return "?";
}

bool LevelOf(const LockLevels& levels, Lock lock) {
  switch (lock) {
    case Lock::kCaps:
      return levels.caps;
    case Lock::kNum:
      return levels.num;
    case Lock::kScroll:
      return levels.scroll;
  }
  return false;
}

void SetLevel(LockLevels& levels, Lock lock, bool on) {
  switch (lock) {
    case Lock::kCaps:
      levels.caps = on;
      break;
    case Lock::kNum:
      levels.num = on;
      break;
    case Lock::kScroll:
      levels.scroll = on;
      break;
  }
}

bool AnyOn(const LockLevels& levels) { return levels.caps || levels.num || levels.scroll; }

std::string LevelsText(const LockLevels& levels) {
  auto onOff = [](bool on) { return on ? "on" : "off"; };
  return std::string("caps ") + onOff(levels.caps) + ", num " + onOff(levels.num) + ", scroll " + onOff(levels.scroll);
}

}  // namespace morvane
