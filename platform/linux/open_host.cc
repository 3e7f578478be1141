// Picks the keyboard host of a Linux machine. In an X11 session the X server
// keeps the lock state that the desktop shows and passes it to the keyboards,
// so the tool changes it there; elsewhere (text consoles, Wayland sessions,
// and an X server that is XWayland, which the X11 host declines: sudo keeps
// DISPLAY in a Wayland desktop's terminal but drops the variables that say
// Wayland) the evdev host writes the keyboards' indicators itself when it may
// open their event devices (root), and the LED class host when it may write
// their lock lights (the group morvane).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/linux/desktop_session.h"
#include "platform/linux/host_evdev.h"
#include "platform/linux/host_ledclass.h"
#include "platform/linux/keyboard_survey.h"
#include "platform/linux/session_host.h"
#include "platform/linux/usb_power.h"
#include "platform/platform.h"
// Free of the libraries' headers: the hosts' route names serve every build.
#include "platform/x11/host_x11.h"

namespace morvane {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool IsWaylandSession() {
  const char* sessionType = std::getenv("XDG_SESSION_TYPE");
  return IsSet("WAYLAND_DISPLAY") || (sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0);
}

// The hosts that write the keyboards' indicators themselves meet the
// desktop's own writes and the keyboards' power management.
// With --keyboard only the chosen keyboards' USB power is looked at.
std::unique_ptr<KeyboardHost> InSession(std::unique_ptr<KeyboardHost> host, const KeyboardHostRequest& request) {
  UsbPowerPaths power;
  if (!request.keyboards.empty()) {
    // Set even when none matches now: no other keyboard's power is touched.
    power.onlyInputs.emplace();
    for (const ListedKeyboard& keyboard : ChooseKeyboards(request.keyboards)) {
      if (const std::optional<int> input = InputNumber(keyboard)) power.onlyInputs->push_back(*input);
    }
  }
  const DesktopClues clues = ReadDesktopClues();
  SessionDesktop desktop;
  desktop.wayland = FindWaylandDesktop(clues).value_or("");
  desktop.keyRewriting = FindKeyRewritingDesktop(clues).value_or("");
  // Only root may write power/control: only its runs record and put back,
  // in root's place.
  // With --keyboard killed runs' records stay for a run over every keyboard:
  // they may name the other keyboards, which this run leaves alone.
  return WrapInSession(std::move(host), std::move(desktop), FindUsbKeyboards(power),
                       geteuid() == 0 ? LedClassHostPaths().rootRecord : std::string(), WriteUsbPowerControl,
                       request.keyboards.empty());
}

// Collects why each host could not be had and what to do about it, one
// line per host, named as the person knows it from the note before the
// signal (its route without "through ").
constexpr std::string_view kThrough = "through ";
void AddReason(std::string& reasons, std::string_view route, const std::string& reason) {
  if (route.starts_with(kThrough)) route.remove_prefix(kThrough.size());
  if (!reasons.empty()) reasons += '\n';
  reasons.append(route).append(": ").append(reason);
}

// What a person can do when the X11 host could not be had for reason.
std::string X11Reason(const std::string& reason) { return reason + "; run morvane in a terminal of the X session"; }

// The event devices need root: say how.
std::string EvdevReason(const std::string& reason) {
  return reason.find("needs root") != std::string::npos ? reason + ": run morvane as root (sudo morvane ...)" : reason;
}

// Whether a run here would take the X11 host: an X session that is no
// Wayland one.
bool InX11Session() { return !IsWaylandSession() && IsSet("DISPLAY"); }

}  // namespace

// The X server keeps one lock state for all keyboards and shows it on every
// one; XKB offers no way to light one keyboard's indicators alone.
KeyboardSurvey SurveyPlatformKeyboards() {
  KeyboardSurveyPaths paths;
  paths.evdevHost = MORVANE_HAVE_EVDEV != 0;
  KeyboardSurvey survey;
  survey.keyboards = SurveyKeyboards(paths);
  if (MORVANE_HAVE_X11 && InX11Session()) {
    survey.allAtOnce =
        "in this X session morvane signals through the X server, which keeps one lock state for all keyboards and "
        "shows it on every one; with --keyboard it signals through the keyboard LED files or the keyboards' event "
        "devices instead";
  }
  return survey;
}

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot) {
  std::string reasons;
  std::string reason;
  if (!request.keyboards.empty()) {
    // The X server keeps one lock state for every keyboard.
    AddReason(reasons, kX11Route, "the X server cannot signal one keyboard alone (--keyboard)");
  } else if (IsWaylandSession()) {
    // Under Wayland the compositor drives the keyboard indicators; its X
    // server (XWayland) keeps lock states of its own that reach no keyboard.
    AddReason(reasons, kX11Route,
              "a Wayland session, whose X server does not drive the keyboard indicators; one of the two below must "
              "do");
  } else if (!IsSet("DISPLAY")) {
    AddReason(reasons, kX11Route, X11Reason("no X display (DISPLAY is not set)"));
  } else {
#if MORVANE_HAVE_X11
    if (std::unique_ptr<KeyboardHost> host = OpenX11KeyboardHost(request, reason)) return host;
    AddReason(
        reasons, kX11Route,
        reason.find("XWayland") != std::string::npos ? reason + "; one of the two below must do" : X11Reason(reason));
#else
    AddReason(reasons, kX11Route, "this build has no X11 support");
#endif
  }
#if MORVANE_HAVE_EVDEV
  if (std::unique_ptr<KeyboardHost> host = OpenEvdevKeyboardHost(request, reason)) {
    return InSession(std::move(host), request);
  }
  AddReason(reasons, kEvdevRoute, EvdevReason(reason));
#else
  AddReason(reasons, kEvdevRoute, "this build cannot write the indicators of keyboards directly (no libevdev)");
#endif
  if (std::unique_ptr<KeyboardHost> host = OpenLedClassKeyboardHost(request, reason)) {
    return InSession(std::move(host), request);
  }
  AddReason(reasons, kLedClassRoute, reason);
  whyNot = reasons;
  return nullptr;
}

}  // namespace morvane
