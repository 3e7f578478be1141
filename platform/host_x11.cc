#include "platform/host_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace morvane {
namespace {

enum LockIndex { kCaps = 0, kNum = 1, kScroll = 2, kLockCount = 3 };

// The indicator names of the X keyboard maps; the bits behind them differ
// from one keymap to the next.
constexpr const char* kIndicatorNames[kLockCount] = {"Caps Lock", "Num Lock", "Scroll Lock"};

int LockOf(int virtualKey) {
  switch (virtualKey) {
    case VK_CAPITAL:
      return kCaps;
    case VK_NUMLOCK:
      return kNum;
    case VK_SCROLL:
      return kScroll;
    default:
      return -1;
  }
}

// Xlib reports errors through process-wide handlers. Each host registers its
// connection so that an error on it marks the connection failed instead of
// ending the process; errors on other connections go to the handlers that
// were installed before.
struct Connection {
  Display* display = nullptr;
  bool failed = false;
};

std::vector<Connection*>& Connections() {
  static std::vector<Connection*> connections;
  return connections;
}

// Xlib's error handlers and signal actions are process-wide; what was there
// before is put back when the last connection closes.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;
// A write to a server that has gone away raises SIGPIPE, which would end the
// process before Xlib could report the broken connection.
struct sigaction previousPipeAction {};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

Connection* FindConnection(Display* display) {
  for (Connection* connection : Connections()) {
    if (connection->display == display) return connection;
  }
  return nullptr;
}

int OnXError(Display* display, XErrorEvent* event) {
  if (Connection* connection = FindConnection(display)) {
    connection->failed = true;
    return 0;
  }
  return previousErrorHandler ? previousErrorHandler(display, event) : 0;
}

int OnXIoError(Display* display) {
  if (Connection* connection = FindConnection(display)) {
    connection->failed = true;
    return 0;
  }
  return previousIoErrorHandler ? previousIoErrorHandler(display) : 0;
}

// Called after OnXIoError; returning instead of exiting leaves the dead
// connection to fail every later call quietly.
void OnXIoErrorExit(Display* /*display*/, void* connection) { static_cast<Connection*>(connection)->failed = true; }

void Register(Connection* connection) {
  if (Connections().empty()) {
    previousErrorHandler = XSetErrorHandler(OnXError);
    previousIoErrorHandler = XSetIOErrorHandler(OnXIoError);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previousPipeAction);
  }
  Connections().push_back(connection);
  XSetIOErrorExitHandler(connection->display, OnXIoErrorExit, connection);
}

void Unregister(Connection* connection) {
  std::vector<Connection*>& connections = Connections();
  connections.erase(std::remove(connections.begin(), connections.end(), connection), connections.end());
  if (connections.empty()) {
    XSetErrorHandler(previousErrorHandler);
    XSetIOErrorHandler(previousIoErrorHandler);
    sigaction(SIGPIPE, &previousPipeAction, nullptr);
  }
}

// Where the three indicators are and how to set them, read from the
// server's keyboard map once.
struct LockLayout {
  int indicatorBit[kLockCount] = {-1, -1, -1};
  unsigned numLockMask = 0;  // the real modifiers behind the NumLock virtual modifier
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
  for (int lock = 0; lock < kLockCount; ++lock) {
    const Atom name = XInternAtom(display, kIndicatorNames[lock], True);
    for (int bit = 0; name != None && bit < XkbNumIndicators; ++bit) {
      if (keyboard->names->indicators[bit] == name) layout.indicatorBit[lock] = bit;
    }
    if (layout.indicatorBit[lock] < 0) {
      whyNot = std::string("the X keyboard has no \"") + kIndicatorNames[lock] + "\" indicator";
      XkbFreeKeyboard(keyboard, 0, True);
      return false;
    }
    if (lock == kScroll) layout.scrollLockName = name;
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

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Lock modifiers and named indicators, not key events: an injected lock key
// unlocks only at its release, a step late, and would reach the focused
// application.
void SetLock(Display* display, const LockLayout& layout, int lock, bool on) {
  switch (lock) {
    case kCaps:
      XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
      break;
    case kNum:
      XkbLockModifiers(display, XkbUseCoreKbd, layout.numLockMask, on ? layout.numLockMask : 0);
      break;
    default:
      XkbSetNamedDeviceIndicator(display, XkbUseCoreKbd, XkbDfltXIClass, XkbDfltXIId, layout.scrollLockName, True,
                                 on ? True : False, False, nullptr);
      break;
  }
}

class X11KeyboardHost final : public KeyboardHost {
 public:
  X11KeyboardHost(Display* display, const StopRequest* stop) : stop_(stop) {
    connection_.display = display;
    Register(&connection_);
    // Linux lets a sleeping thread wake up to 50 us late by default, so that
    // timers can be grouped; every wake-up before a key-down adds that to the
    // signal.
    const int slack = prctl(PR_GET_TIMERSLACK);
    if (slack > 0 && prctl(PR_SET_TIMERSLACK, 1UL) == 0) previousTimerSlackNs_ = slack;
  }
  ~X11KeyboardHost() override {
    if (previousTimerSlackNs_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousTimerSlackNs_));
    XCloseDisplay(connection_.display);
    Unregister(&connection_);
  }
  X11KeyboardHost(const X11KeyboardHost&) = delete;
  X11KeyboardHost& operator=(const X11KeyboardHost&) = delete;

  bool ReadLayout(std::string& whyNot) {
    if (!ReadLockLayout(connection_.display, layout_, whyNot)) return false;
    if (connection_.failed) {
      whyNot = "the X display failed while its keyboard map was read";
      return false;
    }
    return true;
  }

  int16_t GetKeyState(int virtualKey) override {
    const int lock = LockOf(virtualKey);
    bool on[kLockCount] = {};
    if (lock < 0 || !ReadLocks(on)) return 0;
    return on[lock] ? 1 : 0;
  }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    if (connection_.failed || recordSize != static_cast<int>(sizeof(KeyboardRecord))) return 0;
    Display* display = connection_.display;
    // The server's state, not a copy of it: a lock the user changed in the
    // meantime flips from where it is, as a key press would. Read at the
    // first key-down record; key-up records need no round trip.
    bool on[kLockCount] = {};
    bool read = false;
    unsigned applied = 0;
    for (; applied < count; ++applied) {
      const KeyboardRecord& record = records[applied];
      const int lock = LockOf(record.virtualKey);
      if (record.type != INPUT_KEYBOARD || lock < 0 || (record.flags & ~uint32_t{KEYEVENTF_KEYUP}) != 0) break;
      if ((record.flags & KEYEVENTF_KEYUP) != 0) continue;
      if (!read) {
        if (!ReadLocks(on)) return 0;
        read = true;
      }
      on[lock] = !on[lock];
      SetLock(display, layout_, lock, on[lock]);
    }
    // One flush: the batch reaches the server in one write, and the server
    // applies a client's requests in the order sent. After key-downs, wait
    // until the server has applied them and count the symbol's waits from
    // there: a server that was slow to apply one batch then lengthens that
    // symbol instead of shortening the next.
    if (read) {
      XSync(display, False);
      waitsFromNs_ = MonotonicNs();
      paced_ = true;
    } else {
      XFlush(display);
    }
    return connection_.failed ? 0 : applied;
  }

  // Waits until the waits asked for since the last key-down batch was applied
  // have passed. A late wake-up or the key-up call within a symbol costs the
  // signal nothing; only the wake-up before the next key-down and the round
  // trips of that batch add up, and no symbol stands shorter than asked.
  void Sleep(uint32_t milliseconds) override {
    if (!paced_) {
      waitsFromNs_ = MonotonicNs();
      paced_ = true;
    }
    waitsFromNs_ += int64_t{milliseconds} * 1'000'000;
    const timespec until{static_cast<time_t>(waitsFromNs_ / 1'000'000'000),
                         static_cast<long>(waitsFromNs_ % 1'000'000'000)};
    // A signal handler that raised the stop request ends the wait early.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      if (stop_ != nullptr && stop_->Raised()) return;
    }
  }

 private:
  // One round trip; also brings in any error the server reported for an
  // earlier batch.
  bool ReadLocks(bool (&on)[kLockCount]) {
    if (connection_.failed) return false;
    unsigned state = 0;
    if (XkbGetIndicatorState(connection_.display, XkbUseCoreKbd, &state) != Success || connection_.failed) {
      return false;
    }
    for (int lock = 0; lock < kLockCount; ++lock) on[lock] = ((state >> layout_.indicatorBit[lock]) & 1u) != 0;
    return true;
  }

  const StopRequest* stop_;
  Connection connection_;
  LockLayout layout_;
  bool paced_ = false;
  int64_t waitsFromNs_ = 0;  // CLOCK_MONOTONIC: the last key-down applied, plus the waits since
  int previousTimerSlackNs_ = 0;
};

}  // namespace

std::unique_ptr<KeyboardHost> OpenX11KeyboardHost(const char* displayName, std::string& whyNot,
                                                  const StopRequest* stop) {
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
  auto host = std::make_unique<X11KeyboardHost>(display, stop);
  if (!host->ReadLayout(whyNot)) return nullptr;
  return host;
}

}  // namespace morvane
