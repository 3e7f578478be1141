// The seam between the check and where the keys come from: the keyboards'
// event devices, XInput2, the Windows console, a terminal, or a simulated
// key device. The check reads keys only through it.
#ifndef MORVANE_KEYCHECK_KEY_SOURCE_H_
#define MORVANE_KEYCHECK_KEY_SOURCE_H_

#include <cstdint>
#include <string>

#include "keycheck/key_event.h"

namespace morvane {

enum class KeyWait {
  kKey,       // event holds the next key
  kTimedOut,  // no key within the time
  kStopped,   // the run's stop request was raised
  kClosed,    // the source went away (the terminal closed, the X server left)
};

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Waits no longer than timeoutMs for the next key, and ends early once the
  // run's stop request is raised.
  virtual KeyWait NextKey(uint32_t timeoutMs, KeyEvent& event) = 0;
  // Now, on the clock of the events' timeMs.
  virtual uint64_t NowMs() = 0;
  // From now on only the keys of keyboard count: the source may drop the
  // others, and holds keyboard's keys back from the desktop where it can,
  // until it is destroyed.
  virtual void KeepOnly(const std::string& keyboard) { (void)keyboard; }
  // Where the keys come from, for the first line: "the keyboards' event
  // devices".
  virtual const char* Route() const = 0;
  // Whether releases, modifiers alone and the sides of modifiers arrive
  // (false for a terminal, whose keys arrive typed).
  virtual bool SeesReleases() const { return true; }
  // Whether the keys, once KeepOnly named the key device, are held back
  // from the desktop (an evdev grab).
  virtual bool HoldsKeysBack() const { return false; }
};

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_KEY_SOURCE_H_
