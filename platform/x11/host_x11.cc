#include "platform/x11/host_x11.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "platform/linux/pacing.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/xwayland.h"

namespace morvane {
namespace {

// The X keyboard maps name the locks' indicators as the locks are named
// ("Caps Lock"); the bits behind the names differ from one keymap to the next.
const char* IndicatorName(Lock lock) { return LockName(lock); }

// Where the three indicators are and how to set them, read from the
// server's keyboard map once.
struct LockLayout {
  std::array<int, kLockCount> indicatorBit = {-1, -1, -1};  // indexed by lock
  unsigned numLockMask = 0;                                 // the real modifiers behind the NumLock virtual modifier
  Atom scrollLockName = None;
};

bool ReadLockLayout(Display* display, LockLayout& layout, std::string& whyNot) {
  XkbDescPtr keyboard = XkbGetMap(display, XkbVirtualModsMask, XkbUseCoreKbd);
  if (keyboard == nullptr ||
      XkbGetNames(display, XkbVirtualModNamesMask | XkbIndicatorNamesMask, keyboard) != Success ||
      keyboard->names == nullptr) {
    if (keyboard != nullptr) XkbFreeKeyboard(keyboard, 0, True);
    whyNot = "cannot read the keyboard map of the X display";
    return false;
  }
  for (const Lock lock : kAllLocks) {
    const Atom name = XInternAtom(display, IndicatorName(lock), True);
    int& indicatorBit = layout.indicatorBit[IndexOf(lock)];
    for (int bit = 0; name != None && bit < XkbNumIndicators; ++bit) {
      if (keyboard->names->indicators[bit] == name) indicatorBit = bit;
    }
    if (indicatorBit < 0) {
      whyNot = std::string("the X keyboard has no \"") + IndicatorName(lock) + "\" indicator";
      XkbFreeKeyboard(keyboard, 0, True);
      return false;
    }
    if (lock == Lock::kScroll) layout.scrollLockName = name;
  }
  // Num Lock sits on whichever real modifier the keymap gives the NumLock
  // virtual modifier; Mod2 is only the usual choice.
  const Atom numLock = XInternAtom(display, "NumLock", True);
  unsigned virtualMask = 0;
  for (int index = 0; numLock != None && index < XkbNumVirtualMods; ++index) {
    if (keyboard->names->vmods[index] == numLock) virtualMask |= 1u << index;
  }
  if (virtualMask == 0 || !XkbVirtualModsToReal(keyboard, virtualMask, &layout.numLockMask) ||
      layout.numLockMask == 0) {
    whyNot = "the X keyboard map binds NumLock to no modifier";
    XkbFreeKeyboard(keyboard, 0, True);
    return false;
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return true;
}

// Lock modifiers and named indicators, not key events: an injected lock key
// unlocks only at its release, a step late, and would reach the focused
// application.
void SetLock(Display* display, const LockLayout& layout, Lock lock, bool on) {
  switch (lock) {
    case Lock::kCaps:
      XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
      break;
    case Lock::kNum:
      XkbLockModifiers(display, XkbUseCoreKbd, layout.numLockMask, on ? layout.numLockMask : 0);
      break;
    case Lock::kScroll:
      XkbSetNamedDeviceIndicator(display, XkbUseCoreKbd, XkbDfltXIClass, XkbDfltXIId, layout.scrollLockName, True,
                                 on ? True : False, False, nullptr);
      break;
  }
}

// What the host expects of the three locks from one of its requests on: the
// levels it last read or set, and which locks it has read or set at all. A
// lock it never looked at is not its business.
struct Expectation {
  unsigned long fromSerial = 0;  // Xlib's serial number of that request
  LockLevels on;
  LockLevels known;
};

// The lock's level in an indicator state.
bool Shows(unsigned state, const LockLayout& layout, Lock lock) {
  return ((state >> layout.indicatorBit[IndexOf(lock)]) & 1u) != 0;
}

class X11KeyboardHost final : public KeyboardHost {
 public:
  const char* Route() const override { return kX11Route; }
  std::string RefusalReason() const override { return connection_.lost ? "the X server went away" : std::string(); }
  X11KeyboardHost(Display* display, int xkbEventType, const StopRequest* stop)
      : stop_(stop), connection_(display), xkbEventType_(xkbEventType), expected_(1) {}

  bool ReadLayout(std::string& whyNot) {
    if (!ReadLockLayout(connection_.display, layout_, whyNot)) return false;
    // Every change of the indicators, by anyone, reaches this connection as
    // an event; the host's own requests cause them too.
    XkbSelectEvents(connection_.display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask);
    // Scroll Lock changes count from this read on; the events of earlier
    // changes, already in its answer, do not.
    unsigned state = 0;
    if (XkbGetIndicatorState(connection_.display, XkbUseCoreKbd, &state) == Success) {
      countFromSerial_ = NextRequest(connection_.display) - 1;
      scrollLevel_ = Shows(state, layout_, Lock::kScroll);
    }
    if (connection_.failed) {
      whyNot = "the X display failed while its keyboard map was read";
      return false;
    }
    return true;
  }

  bool OnXWayland() const { return IsXWayland(connection_.display) && !connection_.failed; }

  int16_t GetKeyState(int virtualKey) override {
    justChecked_ = false;
    const std::optional<Lock> lock = LockOfKey(virtualKey);
    if (!lock || !ReadLocks()) return 0;
    SetLevel(expected_.back().known, *lock, true);
    return LevelOf(server_, *lock) ? 1 : 0;
  }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    if (connection_.failed || recordSize != static_cast<int>(sizeof(KeyboardRecord))) return 0;
    Display* display = connection_.display;
    // The server's state, not a copy of it: a lock the user changed in the
    // meantime flips from where it is, as a key press would. Read at the
    // first key-down record, unless CheckDisturbance read it right before;
    // key-up records need no round trip.
    const bool justChecked = justChecked_;
    justChecked_ = false;
    LockLevels on;
    bool read = false;
    unsigned applied = 0;
    for (; applied < count; ++applied) {
      const KeyboardRecord& record = records[applied];
      const std::optional<Lock> lock = LockOfKey(record.virtualKey);
      if (record.type != kInputKeyboard || !lock || (record.flags & ~kKeyEventKeyUp) != 0) break;
      if ((record.flags & kKeyEventKeyUp) != 0) continue;
      if (!read) {
        if (!justChecked && !ReadLocks()) return 0;
        on = server_;
        read = true;
      }
      SetLevel(on, *lock, !LevelOf(on, *lock));
      SetLock(display, layout_, *lock, LevelOf(on, *lock));
      if (*lock == Lock::kScroll) ++ownScrollSets_;
      Expect(*lock, LevelOf(on, *lock));
    }
    // One flush: the batch reaches the server in one write, and the server
    // applies a client's requests in the order sent. After key-downs, wait
    // until the server has applied them (the read is a round trip) and count
    // the symbol's waits from there: a server that was slow to apply one
    // batch then lengthens that symbol instead of shortening the next.
    if (read) {
      if (!ReadLocks()) return 0;
      CountWaitsFrom(pacing_, MonotonicNs());
    } else {
      XFlush(display);
    }
    return connection_.failed ? 0 : applied;
  }

  // Reads the server's levels (a round trip), so that a change made a moment
  // ago counts too.
  Disturbance CheckDisturbance() override {
    justChecked_ = disturbance_ == Disturbance::kNone && ReadLocks();
    return disturbance_;
  }

  // Waits until the waits asked for since the last key-down batch was applied
  // have passed. A late wake-up or the key-up call within a symbol costs the
  // signal nothing; only the wake-up before the next key-down and the round
  // trips of that batch add up, and no symbol stands shorter than asked.
  void Sleep(uint32_t milliseconds) override { Wait(milliseconds, stop_); }

  // The same deadlines; a stop request does not end it.
  void Hold(uint32_t milliseconds) override { Wait(milliseconds, nullptr); }

  // The Scroll Lock changes the indicator events showed since the host was
  // opened, less the host's own requests (all of which the server has
  // handled after the round trip).
  int StrayScrollChanges() override {
    justChecked_ = false;
    ReadLocks();
    return std::max(0, scrollChangesSeen_ - ownScrollSets_);
  }

 private:
  void Wait(uint32_t milliseconds, const StopRequest* stop) {
    justChecked_ = false;
    // The waits after one a stop ended count from the stop, not from a
    // deadline not reached.
    if (!WaitPaced(pacing_, milliseconds, stop)) CountWaitsFrom(pacing_, MonotonicNs());
  }

  // One round trip: the server's levels now, into server_. The indicator
  // events the server sent before its answer arrive with it; each is checked
  // against what the host expected when the server sent it, then the answer
  // against what the host expects now. Also brings in any error the server
  // reported for an earlier batch.
  bool ReadLocks() {
    if (connection_.failed) return false;
    Display* display = connection_.display;
    unsigned state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success || connection_.failed) return false;
    const unsigned long serial = NextRequest(display) - 1;
    CheckIndicatorEvents();
    Expectation now = expected_.back();
    for (const Lock lock : kAllLocks) {
      const bool shown = Shows(state, layout_, lock);
      SetLevel(server_, lock, shown);
      if (LevelOf(now.known, lock) && LevelOf(now.on, lock) != shown) {
        // No event showed the lock as the batch set it: the server ignored
        // that request. Any other difference is someone else's doing.
        const bool ignored = InBatch(lock) && !Confirmed(lock);
        Notice(ignored ? Disturbance::kNotApplied : Disturbance::kStrayChange);
      }
      SetLevel(now.on, lock, shown);
    }
    now.fromSerial = serial;
    expected_.assign(1, now);
    batchLocks_ = {};
    confirmed_ = {};
    return true;
  }

  // The host's own request that just went out set the lock.
  void Expect(Lock lock, bool on) {
    Expectation next = expected_.back();
    next.fromSerial = NextRequest(connection_.display) - 1;
    SetLevel(next.on, lock, on);
    SetLevel(next.known, lock, true);
    expected_.push_back(next);
    SetLevel(batchLocks_, lock, true);
    setSerial_[IndexOf(lock)] = next.fromSerial;
  }

  bool InBatch(Lock lock) const { return LevelOf(batchLocks_, lock); }
  bool Confirmed(Lock lock) const { return LevelOf(confirmed_, lock); }

  // An event carries the serial of the last request the server had handled
  // from this connection when it sent the event: the host's own request
  // that caused it, or the one before someone else's change.
  const Expectation& ExpectedAt(unsigned long serial) const {
    for (auto it = expected_.rbegin(); it != expected_.rend(); ++it) {
      if (it->fromSerial <= serial) return *it;
    }
    return expected_.front();
  }

  // Only the three lock indicators count: other modifiers and indicators
  // (Shift Lock, a keyboard group) may change as they like.
  void CheckIndicatorEvents() {
    Display* display = connection_.display;
    while (XEventsQueued(display, QueuedAlready) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != xkbEventType_) continue;
      // XKB events arrive as XEvent; XkbEvent is the union Xlib documents for them.
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type != XkbIndicatorStateNotify) continue;
      const unsigned long serial = xkb.any.serial;
      const bool scroll = Shows(xkb.indicators.state, layout_, Lock::kScroll);
      if (scroll != scrollLevel_ && serial >= countFromSerial_) ++scrollChangesSeen_;
      scrollLevel_ = scroll;
      const Expectation& expected = ExpectedAt(serial);
      for (const Lock lock : kAllLocks) {
        const bool on = Shows(xkb.indicators.state, layout_, lock);
        const bool afterOwnSet = InBatch(lock) && serial >= setSerial_[IndexOf(lock)];
        if (on == LevelOf(expected.on, lock)) {
          if (afterOwnSet) SetLevel(confirmed_, lock, true);
        } else if (LevelOf(expected.known, lock) && !(afterOwnSet && !Confirmed(lock))) {
          // A lock still at its level from before the batch may only be
          // waiting for the host's request, or the server ignored it: the
          // read after the batch tells which.
          Notice(Disturbance::kStrayChange);
        }
      }
    }
  }

  // The first disturbance noticed is the one reported.
  void Notice(Disturbance disturbance) {
    if (disturbance_ == Disturbance::kNone) disturbance_ = disturbance;
  }

  const StopRequest* stop_;
  RegisteredX11Connection connection_;
  LockLayout layout_;
  int xkbEventType_;
  // What the host expects from each of its requests since the last read on,
  // in request order; never empty.
  std::vector<Expectation> expected_;
  LockLevels server_;                                  // the levels last read
  bool justChecked_ = false;                           // CheckDisturbance read them, and no other call came since
  LockLevels batchLocks_;                              // the locks the batch since the last read set
  std::array<unsigned long, kLockCount> setSerial_{};  // the request of the batch that set each, by lock
  LockLevels confirmed_;                               // the locks an event showed as the batch set them
  Disturbance disturbance_ = Disturbance::kNone;
  unsigned long countFromSerial_ = 0;  // the first request whose indicator events count Scroll Lock changes
  bool scrollLevel_ = false;           // Scroll Lock as the last event (or the first read) showed it
  int scrollChangesSeen_ = 0;          // by those events, anyone's
  int ownScrollSets_ = 0;              // the host's own requests that flipped Scroll Lock
  Pacing pacing_;                      // counted from the last key-down batch the server applied
};

}  // namespace

std::unique_ptr<KeyboardHost> OpenX11KeyboardHost(const KeyboardHostRequest& request, std::string& whyNot,
                                                  const char* displayName) {
  const char* name = XDisplayName(displayName);
  if (name == nullptr || *name == '\0') {
    whyNot = "no X display (DISPLAY is not set)";
    return nullptr;
  }
  int eventBase = 0;
  int errorBase = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  int reason = 0;
  // Xlib's signature predates const; it does not write the name.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
  Display* display = XkbOpenDisplay(const_cast<char*>(name), &eventBase, &errorBase, &major, &minor, &reason);
  if (display == nullptr) {
    switch (reason) {
      case XkbOD_NonXkbServer:
      case XkbOD_BadServerVersion:
        whyNot = std::string("X display ") + name + " has no usable XKB extension";
        break;
      default:
        whyNot = std::string("cannot open X display ") + name;
        break;
    }
    return nullptr;
  }
  auto host = std::make_unique<X11KeyboardHost>(display, eventBase, request.stop);
  if (host->OnXWayland()) {
    whyNot = std::string("X display ") + name + " is XWayland, whose lock states reach no keyboard";
    return nullptr;
  }
  if (!host->ReadLayout(whyNot)) return nullptr;
  return host;
}

}  // namespace morvane
