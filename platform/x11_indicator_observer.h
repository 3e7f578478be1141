// Watches the Caps Lock, Num Lock and Scroll Lock indicators of an X server
// the way a key device sees them, and decodes what the LED road signalled.
// For the X11 tests.
#ifndef MORVANE_PLATFORM_X11_INDICATOR_OBSERVER_H_
#define MORVANE_PLATFORM_X11_INDICATOR_OBSERVER_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Xlib's own names, declared here to keep <X11/Xlib.h> out of the header.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
union _XEvent;     // NOLINT(bugprone-reserved-identifier)

namespace morvane {

struct IndicatorLevels {
  bool caps = false;
  bool num = false;
  bool scroll = false;
  bool operator==(const IndicatorLevels&) const = default;
};

std::string LevelsText(const IndicatorLevels& levels);  // "caps on, num off, scroll on"
inline void PrintTo(const IndicatorLevels& levels, std::ostream* out) { *out << LevelsText(levels); }

// The three levels after one indicator event, at the event's server time
// (milliseconds of the server's monotonic clock).
struct IndicatorSample {
  uint32_t timeMs = 0;
  IndicatorLevels levels;
};

// A client of its own on the display, subscribed to every indicator change
// of the core keyboard.
class IndicatorObserver {
 public:
  IndicatorObserver() = default;
  ~IndicatorObserver();
  IndicatorObserver(const IndicatorObserver&) = delete;
  IndicatorObserver& operator=(const IndicatorObserver&) = delete;

  // Returns false and sets error when the display cannot be watched.
  bool Open(const std::string& displayName, std::string& error);

  // The levels as the server has them now.
  IndicatorLevels Read();
  // Sets the levels the way a user's lock keys leave them: Caps and Num
  // Lock as locked modifiers, Scroll Lock as the named indicator. Waits until
  // the server has them.
  void Set(const IndicatorLevels& levels);
  // The locked real modifiers of the core keyboard.
  unsigned LockedModifiers();

  // Records the indicator events that arrive within timeoutMs (none: only
  // those already received).
  void Collect(int timeoutMs);
  // Waits until the server has answered a request sent now, then records
  // every event it sent before the answer.
  void SyncAndCollect();
  // The samples recorded so far; the record starts empty again.
  std::vector<IndicatorSample> TakeSamples();

 private:
  void Record(const _XEvent& event);

  _XDisplay* display_ = nullptr;
  int xkbEventType_ = 0;
  int bit_[3] = {-1, -1, -1};  // indicator bits of Caps, Num, Scroll Lock
  unsigned numLockMask_ = 0;
  unsigned long scrollLockName_ = 0;  // the Atom of "Scroll Lock"
  std::vector<IndicatorSample> samples_;
};

// What a key device would read from the indicator samples of one LED road
// run, given the levels before it.
struct DecodedSignal {
  std::string error;  // empty when the indicators followed the signal's rules
  std::vector<uint8_t> bytes;
  bool cleared = false;       // indicators had to be switched off first
  uint32_t clearedForMs = 0;  // how long all three were off before the start
  // Shortest time levels stood unchanged before the next Scroll Lock change:
  // the start pattern's and every data symbol's.
  uint32_t minHoldMs = 0;
  std::vector<uint32_t> holdsMs;  // each of those times, in order
  uint32_t startToCloseMs = 0;    // start pattern complete to closing change
  int scrollChanges = 0;          // after the start pattern
  IndicatorLevels end;            // levels after the last sample
};

DecodedSignal DecodeIndicatorSignal(const IndicatorLevels& before, const std::vector<IndicatorSample>& samples);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_X11_INDICATOR_OBSERVER_H_
