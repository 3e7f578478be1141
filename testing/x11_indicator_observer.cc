#include "testing/x11_indicator_observer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

namespace morvane {

IndicatorObserver::~IndicatorObserver() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool IndicatorObserver::Open(const std::string& displayName, std::string& error) {
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  int errorBase = 0;
  int reason = 0;
  // Xlib's signature predates const; it does not write the name.
  char* writableName = const_cast<char*>(displayName.c_str());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  display_ = XkbOpenDisplay(writableName, &xkbEventType_, &errorBase, &major, &minor, &reason);
  if (display_ == nullptr) {
    error = "cannot open " + displayName + " with XKB (reason " + std::to_string(reason) + ")";
    return false;
  }
  XkbDescPtr keyboard = XkbGetMap(display_, 0, XkbUseCoreKbd);
  if (keyboard == nullptr || XkbGetNames(display_, XkbIndicatorNamesMask, keyboard) != Success) {
    error = "cannot read the indicator names";
    return false;
  }
  // The X keyboard maps name the locks' indicators as the locks are named.
  for (const Lock lock : kAllLocks) {
    const Atom name = XInternAtom(display_, LockName(lock), False);
    for (int bit = 0; bit < XkbNumIndicators; ++bit) {
      if (keyboard->names->indicators[bit] == name) bit_[IndexOf(lock)] = bit;
    }
    if (bit_[IndexOf(lock)] < 0) error = std::string("no indicator named ") + LockName(lock);
    if (lock == Lock::kScroll) scrollLockName_ = name;
  }
  XkbFreeKeyboard(keyboard, 0, True);
  // Independently of the host: the modifier that the Num_Lock key locks.
  numLockMask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
  if (numLockMask_ == 0) error = "no modifier for Num_Lock";
  if (!error.empty()) return false;
  XkbSelectEvents(display_, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask);
  XSync(display_, False);
  return true;
}

LockLevels IndicatorObserver::Read() {
  unsigned state = 0;
  XkbGetIndicatorState(display_, XkbUseCoreKbd, &state);
  LockLevels levels;
  for (const Lock lock : kAllLocks) SetLevel(levels, lock, ((state >> bit_[IndexOf(lock)]) & 1u) != 0);
  return levels;
}

void IndicatorObserver::Set(const LockLevels& levels) {
  XkbLockModifiers(display_, XkbUseCoreKbd, LockMask | numLockMask_,
                   (levels.caps ? LockMask : 0u) | (levels.num ? numLockMask_ : 0u));
  XkbSetNamedIndicator(display_, scrollLockName_, True, levels.scroll ? True : False, False, nullptr);
  XSync(display_, False);
}

unsigned IndicatorObserver::LockedModifiers() {
  XkbStateRec state{};
  XkbGetState(display_, XkbUseCoreKbd, &state);
  return state.locked_mods;
}

bool IndicatorObserver::PressKey(Lock lock) {
  static constexpr KeySym kKeys[3] = {XK_Caps_Lock, XK_Num_Lock, XK_Scroll_Lock};
  int unused = 0;
  if (XTestQueryExtension(display_, &unused, &unused, &unused, &unused) == False) return false;
  const KeyCode key = XKeysymToKeycode(display_, kKeys[IndexOf(lock)]);
  if (key == 0) return false;
  XTestFakeKeyEvent(display_, key, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, False, CurrentTime);
  XSync(display_, False);
  return true;
}

void IndicatorObserver::Collect(int timeoutMs) {
  XFlush(display_);
  // Events already in Xlib's queue no longer make the socket readable, so polling without this
  // check could wait for nothing. The poll ends at the first data, which can be well before
  // timeoutMs.
  if (XPending(display_) == 0 && timeoutMs > 0) {
    pollfd readable{ConnectionNumber(display_), POLLIN, 0};
    poll(&readable, 1, timeoutMs);
  }
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Record(event);
  }
}

void IndicatorObserver::SyncAndCollect() {
  // Passing False keeps the queued events; True would discard the ones to be recorded.
  XSync(display_, False);
  Collect(0);
}

std::vector<IndicatorSample> IndicatorObserver::TakeSamples() {
  std::vector<IndicatorSample> samples;
  samples.swap(samples_);
  return samples;
}

void IndicatorObserver::Record(const XEvent& event) {
  // The server assigns XKB's event number per connection setup, and all XKB events share it; the
  // subtype checked below tells them apart.
  if (event.type != xkbEventType_) return;
  // XKB events arrive as XEvent; XkbEvent is the union Xlib documents for them.
  const auto& xkb = reinterpret_cast<const XkbEvent&>(event);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  if (xkb.any.xkb_type != XkbIndicatorStateNotify) return;
  IndicatorSample sample;
  sample.timeMs = static_cast<uint32_t>(xkb.indicators.time);
  sample.levels.caps = ((xkb.indicators.state >> bit_[0]) & 1u) != 0;
  sample.levels.num = ((xkb.indicators.state >> bit_[1]) & 1u) != 0;
  sample.levels.scroll = ((xkb.indicators.state >> bit_[2]) & 1u) != 0;
  samples_.push_back(sample);
}

IndicatorTimeline TimelineOf(const LockLevels& before, const std::vector<IndicatorSample>& samples, int stepMs) {
  IndicatorTimeline changes;
  LockLevels levels = before;
  for (const IndicatorSample& sample : samples) {
    for (const Lock lock : {Lock::kScroll, Lock::kCaps, Lock::kNum}) {
      const bool on = LevelOf(sample.levels, lock);
      if (LevelOf(levels, lock) == on) continue;
      SetLevel(levels, lock, on);
      changes.push_back({IndicatorEvent::Kind::kChange, uint64_t{sample.timeMs} * 1000, lock, on});
    }
  }
  return GroupIntoBatches(changes, WindowForStep(stepMs));
}

}  // namespace morvane
