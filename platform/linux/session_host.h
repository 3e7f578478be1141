// A Linux keyboard host that writes the keyboards' indicators itself (the
// evdev and LED class hosts), with what the session and the keyboards add:
// - the desktop (desktop_session.h): the Wayland compositor, and whether it
//   rewrites the lock lights at every key, for the note and the messages
//   (Advice);
// - the USB keyboards' power management (usb_power.h): each keyboard that may
//   suspend is kept awake (power/control "on") for the host's life where the
//   run may write that (root) and put back to "auto" once the wrapped host
//   has done its last write (and by the next run after a kill: a record in
//   root's place, /run/morvane-root); the ones it may not keep awake are
//   named in Advice with the command that does it. CheckDisturbance reports
//   kKeyboardAsleep from the first check that finds one of them suspended,
//   or finds that it slept since the host opened.
#ifndef MORVANE_PLATFORM_LINUX_SESSION_HOST_H_
#define MORVANE_PLATFORM_LINUX_SESSION_HOST_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ledlink/keyboard_host.h"
#include "platform/linux/usb_power.h"

namespace morvane {

// How the run writes a USB device's power/control (WriteUsbPowerControl);
// returns 0 or an errno value.
using WritePowerControl = std::function<int(const std::string& directory, std::string_view value)>;

// The desktop the run is under (desktop_session.h); empty names for none.
struct SessionDesktop {
  std::string wayland;       // any Wayland compositor: FindWaylandDesktop
  std::string keyRewriting;  // one that rewrites the lights at every key: FindKeyRewritingDesktop
};

// REQUIRES: host is not null. usbKeyboards: the USB devices of the keyboards
// host writes to. recordDirectory: root's place (put_back_record.h,
// /run/morvane-root), where the run records the power controls it set
// (UsbPowerRecords) and where it first puts back what runs killed outright
// recorded, on those of usbKeyboards that still read "on"; empty for none (a
// run that may not write power/control). What it cannot put back, Caveat
// says after the wrapped host's caveat. putBackKilledRuns false (--keyboard):
// killed runs' records, which may name other keyboards, are neither read
// nor removed; a run over every keyboard puts them back.
std::unique_ptr<KeyboardHost> WrapInSession(std::unique_ptr<KeyboardHost> host, SessionDesktop desktop,
                                            std::vector<UsbKeyboard> usbKeyboards,
                                            const std::string& recordDirectory = "",
                                            WritePowerControl writeControl = WriteUsbPowerControl,
                                            bool putBackKilledRuns = true);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_SESSION_HOST_H_
