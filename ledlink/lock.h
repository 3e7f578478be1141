// The three locks the LED signal drives, the Windows virtual-key codes of
// their keys, and their levels at one moment: the one vocabulary that the
// encoder, every keyboard host, the receiver and the tests share.
#ifndef MORVANE_LEDLINK_LOCK_H_
#define MORVANE_LEDLINK_LOCK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace morvane {

// The three locks, in the order Caps, Num, Scroll.
enum class Lock { kCaps = 0, kNum = 1, kScroll = 2 };

inline constexpr size_t kLockCount = 3;
inline constexpr std::array<Lock, kLockCount> kAllLocks = {Lock::kCaps, Lock::kNum, Lock::kScroll};

// The lock's place in a table indexed by lock: 0, 1 or 2.
constexpr size_t IndexOf(Lock lock) { return static_cast<size_t>(lock); }

const char* LockName(Lock lock);  // "Caps Lock", "Num Lock", "Scroll Lock"

// The Windows virtual-key codes of the lock keys, with the values of
// windows.h's VK_CAPITAL, VK_NUMLOCK and VK_SCROLL. Named apart from those
// macros, so that this header and windows.h go together in either order.
inline constexpr uint16_t kVkCapital = 0x14;
inline constexpr uint16_t kVkNumLock = 0x90;
inline constexpr uint16_t kVkScroll = 0x91;

constexpr uint16_t VirtualKeyOf(Lock lock) {
  constexpr std::array<uint16_t, kLockCount> kKeys = {kVkCapital, kVkNumLock, kVkScroll};
  return kKeys[IndexOf(lock)];
}

// The lock a key switches; nothing for any other key.
constexpr std::optional<Lock> LockOfKey(int virtualKey) {
  for (const Lock lock : kAllLocks) {
    if (virtualKey == VirtualKeyOf(lock)) return lock;
  }
  return std::nullopt;
}

// The three locks' levels at one moment, or one flag per lock.
struct LockLevels {
  bool caps = false;
  bool num = false;
  bool scroll = false;
  bool operator==(const LockLevels&) const = default;
};

bool LevelOf(const LockLevels& levels, Lock lock);
void SetLevel(LockLevels& levels, Lock lock, bool on);
bool AnyOn(const LockLevels& levels);
std::string LevelsText(const LockLevels& levels);  // "caps on, num off, scroll on"
inline void PrintTo(const LockLevels& levels, std::ostream* out) { *out << LevelsText(levels); }

}  // namespace morvane

#endif  // MORVANE_LEDLINK_LOCK_H_
