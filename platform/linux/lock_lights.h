// The keyboards' lock lights among the LED class devices: finding every
// keyboard that has all three (/sys/class/leds/inputN::capslock, ::numlock,
// ::scrolllock), opening their files, reading and writing a light's level.
#ifndef MORVANE_PLATFORM_LINUX_LOCK_LIGHTS_H_
#define MORVANE_PLATFORM_LINUX_LOCK_LIGHTS_H_

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledlink/lock.h"
#include "platform/linux/open_failures.h"
#include "platform/linux/small_files.h"

namespace morvane {

// The name a lock's light has after "inputN::": capslock, numlock,
// scrolllock.
const char* LightName(Lock lock);

// Parses a lock light's name, "input<N>::<light>" as the kernel names it: N
// (1 to 7 digits, no leading 0 but in "input0"), and the light's lock;
// nothing for any other name (a space, a sign or anything after the light's
// name included). The one rule for every place that takes a light's name:
// the LED class directory, the records of what to put back, USB power.
std::optional<std::pair<int, Lock>> ParseLightName(std::string_view name);

// One lock light of one keyboard.
struct Light {
  std::string name;           // inputN::capslock
  std::string directory;      // .../inputN::capslock
  FileDescriptor brightness;  // open for reading and writing
  std::string trigger;        // attached when the host opened; empty when unknown
  std::optional<bool> shown;  // the level the host last wrote or found; none when unknown
  int strayChanges = 0;       // changes by someone else found on reading back
};

using Keyboard = std::array<Light, kLockCount>;  // indexed by lock

// The numbers N of the keyboards that have all three lock lights in the
// directory, ascending; error is 0, or the errno of reading the directory.
std::vector<int> KeyboardNumbers(const std::string& directory, int& error);

// Opens the lights of keyboard number in leds, and notes the trigger each
// has. Returns false when the keyboard left meanwhile; otherwise the files
// that could not be opened for reading and writing go to failures.
bool OpenKeyboard(const std::string& leds, int number, Keyboard& keyboard, std::vector<OpenFailure>& failures);

// The reason text for light files that could not be opened: the paths
// grouped by error, and when permission was missing, what gives it.
std::string DescribeLightFailures(const std::vector<OpenFailure>& failures);

// A light's brightness: on when above 0; nothing when it cannot be read.
std::optional<bool> ReadLevel(int fd);

// Writes a brightness file: pwrite, or what a test puts in its place.
using BrightnessWriter = ssize_t (*)(int fd, const void* data, size_t size, off_t offset);

// Writes the level; returns 0, or the errno of the failed write.
int WriteLevel(BrightnessWriter writer, int fd, bool on);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_LOCK_LIGHTS_H_
