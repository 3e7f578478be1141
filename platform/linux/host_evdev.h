// The evdev keyboard host: for Linux text consoles and Wayland sessions,
// where no desktop service changes lock states on request. It writes the
// Caps Lock, Num Lock and Scroll Lock indicators of every keyboard itself,
// through the kernel's input event devices; the kernel passes each write on to
// a USB keyboard as its LED output report, which is what the key device reads.
// No key event reaches any application.
#ifndef MORVANE_PLATFORM_LINUX_HOST_EVDEV_H_
#define MORVANE_PLATFORM_LINUX_HOST_EVDEV_H_

#include <linux/input.h>

#include <memory>
#include <string>
#include <vector>

#include "ledlink/host_request.h"
#include "ledlink/keyboard_host.h"
#include "platform/linux/evdev_lock_watch.h"
#include "platform/linux/open_failures.h"

namespace morvane {

// The host's Route(), and the name the reasons of the hosts that could not
// be had give it (without "through ").
inline constexpr const char* kEvdevRoute = "through the keyboards' event devices";

// Where the host looks for devices; tests point it at their own directories.
struct EvdevHostPaths {
  std::string devices = "/dev/input";        // event0, event1, ...
  std::string classes = "/sys/class/input";  // eventN/device/capabilities/led
  // The foreground text console, whose lock flags the host puts back (see
  // OpenEvdevKeyboardHost); empty for none.
  std::string console = "/dev/tty0";
};

// Opens every event device that has the three lock indicators, in the order
// of their numbers (with request.keyboards only those of the keyboards they
// choose, ChooseKeyboards; no other device is opened), and takes the host's lock state from them: a lock is on
// when any of them shows it. Returns null and sets whyNot (one line, no line
// end) when there is no such device, or when one that has or may have the
// indicators cannot be opened for reading and writing: a signal that passes
// by the key device would go unnoticed, so the run rather ends.
//
// The host: a key-down record of a lock key flips the host's lock and writes
// the new level to every keyboard, the records of one SendInput call in one
// write per keyboard. GetKeyState gives the host's lock state in bit 0; it
// does not watch the keys, so bit 15 (key held) stays clear. Sleep waits on
// deadlines (see host_evdev.cc) and ends at once when stop (may be null) is
// raised meanwhile. Route names the chosen keyboards when request.keyboards
// chose them.
//
// The host reads the events of every keyboard it opened whenever it is called
// (evdev_lock_watch.h). CheckDisturbance reports kStrayChange, from then on,
// once a lock that GetKeyState had read changed on some keyboard other than
// by the host's writes, or its key went down on one of these keyboards. It
// cannot see a lock key pressed on a keyboard without the three indicators,
// nor a lock changed elsewhere that leaves every indicator as the host set
// it. GetKeyState of a lock it has not read before, and of every lock after a
// disturbance, reports the lock as the keyboards now show it (on when any of
// them shows it). StrayScrollChanges counts the Scroll Lock changes that were
// no write of the host's, on the keyboard that saw the most.
//
// A keyboard whose write or read fails because it went away (ENODEV and the
// like) is dropped: the host goes on with the others, a write to it counts
// as done, and CheckDisturbance reports kKeyboardGone from then on.
//
// Hold waits as Sleep does but to its end, whatever the stop request.
//
// When a run was disturbed, destroying the host waits until its last batch
// has stood a step time (learned from the waits between batches), reads the
// keyboards once more, then switches off what a stray press made the
// console light meanwhile: the console's own lock flags that went on since
// the host opened (paths.console, KDGKBLED/KDSKBLED; root only), and every
// lock light that a keyboard still shows but the host left off. It leaves
// Scroll Lock on when one more change would bring the key device's count
// after the start pattern to that of a whole message. With request.keyboards
// it leaves the console's lock flags alone: through the console's triggers
// they light every keyboard's indicators.
std::unique_ptr<KeyboardHost> OpenEvdevKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot,
                                                    const EvdevHostPaths& paths = {});

// The reason text for devices that could not be opened: the paths grouped by
// error, and that root is needed when permission was missing. (The input
// group would do too, but its members can read every key typed; the LED
// class host is the way without root.)
std::string DescribeOpenFailures(const std::vector<OpenFailure>& failures);

// What a batch of records writes to each keyboard. Records are taken in order
// up to the first one that is no keyboard record of a lock key (the host can
// show locks, not type keys); `accepted` counts them. Each key-down record
// flips its lock in levels and adds the new EV_LED value and a SYN_REPORT;
// key-up records add nothing. eventsBefore[i] is the number of events of the
// records before record i, for i up to accepted.
struct LedWrite {
  std::vector<input_event> events;
  std::vector<size_t> eventsBefore;
  unsigned accepted = 0;
};
LedWrite BuildLedWrite(const KeyboardRecord* records, unsigned count, LockLevels& levels);

// How many of the accepted records went out in full when only the first
// eventsWritten events of write did.
unsigned RecordsWritten(const LedWrite& write, size_t eventsWritten);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_HOST_EVDEV_H_
