// The LED class keyboard host: for Linux text consoles and Wayland sessions,
// without root. The kernel shows the Caps Lock, Num Lock and Scroll Lock
// indicators of every keyboard as LED class devices,
// /sys/class/leds/inputN::capslock, ::numlock and ::scrolllock. Writing one's
// brightness sets that indicator just as an indicator write to the keyboard's
// event device does: the kernel passes it on to a USB keyboard as its LED
// output report, which is what the key device reads. Nothing else comes with
// it: the udev rule system/70-morvane.rules lets the group morvane write these files,
// and no key typed can be read through them. No key event reaches any
// application.
#ifndef MORVANE_PLATFORM_LINUX_HOST_LEDCLASS_H_
#define MORVANE_PLATFORM_LINUX_HOST_LEDCLASS_H_

#include <unistd.h>

#include <memory>
#include <string>

#include "ledlink/host_request.h"
#include "ledlink/keyboard_host.h"
#include "platform/linux/lock_lights.h"
#include "platform/linux/put_back_record.h"

namespace morvane {

// The host's Route(), and the name the reasons of the hosts that could not
// be had give it (without "through ").
inline constexpr const char* kLedClassRoute = "through the keyboard LED files";

// Where the host looks for the lights; tests point it at their own directory.
struct LedClassHostPaths {
  std::string leds = "/sys/class/leds";  // inputN::capslock/brightness, .../trigger, ...
  // Where a member's run records the triggers it found (a file
  // led-triggers.UID.N of its own), for the next run to put back should
  // this one be killed; the package makes it, writable by the group morvane
  // and sticky. Empty for no record.
  std::string record = "/run/morvane";
  // Where root's runs keep their records (put_back_record.h): root's alone,
  // made when missing, so that no member can read, hold or crowd them.
  std::string rootRecord = "/run/morvane-root";
  // Writes a brightness file: pwrite, or what a test puts in its place.
  BrightnessWriter write = pwrite;
  // Where --keyboard's words are matched (keyboard_survey.h).
  std::string inputs = "/sys/class/input";
  std::string devices = "/dev/input";
};

// Opens the three lock lights of every keyboard (inputN) that has all three,
// in the order of their numbers; with request.keyboards only of those they
// choose (ChooseKeyboards): no other keyboard's light, trigger or record is
// touched (see below for the triggers). Returns null and sets whyNot (one line, no
// line end) when there is no such keyboard, or when the brightness or the
// trigger of one of their lights cannot be opened for reading and writing: a
// signal that passes by the key device would go unnoticed, so the run rather
// ends.
//
// The host:
// - GetKeyState gives in bit 0 whether any keyboard shows the lock, which
//   becomes the host's lock state; bit 15 (key held) stays clear. The first
//   call takes what every light shows as the start of the signal (see
//   host_ledclass.cc for what it does to the triggers).
// - SendInput takes the records in order up to the first one that is no
//   keyboard record of a lock key. A key-down record flips the host's lock
//   and writes the new level to that light of every keyboard; key-up records
//   write nothing. Each keyboard gets the writes of one call back to back, in
//   record order, one keyboard after the other. Returns how many records had
//   all their writes succeed; nothing is written after a failed write.
// - Sleep waits on deadlines counted from the last write and ends at once
//   when request.stop (may be null) is raised.
// - Route names the chosen keyboards when request.keyboards chose them.
// - CheckDisturbance reads the lights back: kNotApplied once a light did not
//   show the level just written to it, otherwise kStrayChange when a light no
//   longer shows the level the host last wrote to it or found on it (another
//   program changed it). Lights that cannot be read (a keyboard unplugged)
//   count as undisturbed.
//
// Writing 0 to a light detaches its trigger (by default the console's
// kbd-capslock, kbd-numlock, kbd-scrolllock, through which a keyboard's
// indicators follow the console's locks). Destroying the host puts back every
// trigger that differs from the one attached when the host opened. Opening
// it first puts back the triggers that the records of runs killed outright
// name (on lights left with none), then keeps this run's own record; when it
// cannot, Caveat says so. With request.keyboards it does none of this:
// attaching a console trigger sets that light of every keyboard to the
// console's lock, so the chosen keyboards' lights keep their triggers off
// after the run, and Caveat says so.
// Where this run keeps its records: root's place for root, the group's
// directory for anyone else.
RecordPlace OwnRecordPlace(const LedClassHostPaths& paths);

std::unique_ptr<KeyboardHost> OpenLedClassKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot,
                                                       const LedClassHostPaths& paths = {});

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_HOST_LEDCLASS_H_
