// The key source of a root run on Linux: every keyboard's event device,
// through libevdev. Every press, release and autorepeat arrives, modifiers
// as keys, with the keyboard's name; once the check knows the key device,
// its event devices are grabbed (EVIOCGRAB), so that its keys reach no
// one else until the source is destroyed, and the others are closed.
#ifndef MORVANE_PLATFORM_LINUX_EVDEV_KEY_SOURCE_H_
#define MORVANE_PLATFORM_LINUX_EVDEV_KEY_SOURCE_H_

#include <memory>
#include <string>

#include "keycheck/key_source.h"
#include "ledlink/host_request.h"

namespace morvane {

// Opens the event devices under directory that have keyboard keys (those
// whose name or path holds one of request.keyboards, when there are any).
// Null with whyNot when none opens.
std::unique_ptr<KeySource> OpenEvdevKeySource(const KeyboardHostRequest& request, std::string& whyNot,
                                              const std::string& directory = "/dev/input");

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_EVDEV_KEY_SOURCE_H_
