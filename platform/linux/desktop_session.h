// Which desktop the run is under, as far as it matters to the lock lights:
// some Wayland compositors write their own lock-light state to every
// keyboard after every key press and release, letters included (sway 1.7
// and the other compositors on wlroots before 0.17). Under such a desktop a
// person typing anything breaks the signal, so the note before it and the
// message after a disturbance must say so.
//
// The clues are the session's environment (SWAYSOCK, XDG_CURRENT_DESKTOP),
// which sudo drops, and the running processes (their names, and the wlroots
// library a compositor maps, which gives its series). Both are gathered by
// ReadDesktopClues; FindKeyRewritingDesktop is a plain function over them.
#ifndef MORVANE_PLATFORM_LINUX_DESKTOP_SESSION_H_
#define MORVANE_PLATFORM_LINUX_DESKTOP_SESSION_H_

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A running process that may be a compositor.
struct ProcessClue {
  std::string name;  // its command name (/proc/PID/comm, at most 15 bytes)
  // The wlroots series (0.N) of the library it maps: 15 for libwlroots.so.10,
  // 18 for libwlroots-0.18.so; 0 when unknown (its maps unreadable, wlroots
  // linked statically, no wlroots at all).
  int wlrootsSeries = 0;
};

struct DesktopClues {
  std::string swaySock;        // SWAYSOCK
  std::string currentDesktop;  // XDG_CURRENT_DESKTOP, a colon-separated list
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::vector<ProcessClue> processes;
  size_t bytesRead = 0;  // what ReadDesktopClues read of /proc
};

// What ReadDesktopClues reads of /proc at most, whatever the processes.
inline constexpr size_t kDesktopReadBudget = size_t{4} << 20;

// The wlroots series a process maps, from the text of its /proc/PID/maps:
// the first "libwlroots.so.N" (series N + 5: libwlroots.so.10 is 0.15) or
// "libwlroots-0.N.so". 0 when the text names none.
int WlrootsSeries(std::string_view maps);

// The name of the desktop the run is under when it is one that rewrites the
// lock lights at every key ("sway"); nothing when it is none, or one known
// not to (weston, GNOME, KDE, a wlroots 0.17 or later compositor). A
// compositor on wlroots whose series is unknown counts as rewriting: Debian
// 12 ships wlroots 0.15, and a note asking for too much care costs nothing.
std::optional<std::string> FindKeyRewritingDesktop(const DesktopClues& clues);

// The Wayland compositor the run is under, whatever it does with the lights:
// it keeps a lock state of its own, which the lights need not show. Its
// process name ("weston", "sway", "gnome-shell"), or the session's desktop
// name (XDG_CURRENT_DESKTOP) in a Wayland session whose compositor cannot be
// seen; nothing outside Wayland.
std::optional<std::string> FindWaylandDesktop(const DesktopClues& clues);

// The person running morvane: under sudo (root, SUDO_UID set) the invoking
// user, otherwise the real user.
uid_t PersonRunningMorvane();

// The clues of the session the run is in: the variables, and the first
// process of person in /proc whose name is that of a Wayland compositor (with
// the series of the wlroots it maps). Other users' processes are passed over
// (their names are theirs to choose); every read is bounded, all of them
// together by kDesktopReadBudget; unreadable entries are skipped.
DesktopClues ReadDesktopClues(const std::string& proc = "/proc", uid_t person = PersonRunningMorvane());

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_DESKTOP_SESSION_H_
