// The triggers of the keyboard lock LEDs: what makes a light follow the
// console's lock (kbd-capslock, kbd-numlock, kbd-scrolllock) or anything
// else. A light's trigger file lists every trigger it can take, the attached
// one in brackets; writing a name attaches that trigger, and writing 0 to
// its brightness detaches it.
#ifndef MORVANE_PLATFORM_LINUX_LED_TRIGGERS_H_
#define MORVANE_PLATFORM_LINUX_LED_TRIGGERS_H_

#include <string>
#include <vector>

#include "platform/linux/trigger_record.h"

namespace morvane {

// The trigger attached to a light, from the text of its trigger file; empty
// when the text marks none.
std::string AttachedTrigger(const std::string& triggerText);

// The triggers a light can take, from the text of its trigger file.
std::vector<std::string> TriggerNames(const std::string& triggerText);

// Attaches the trigger to the light in the directory (.../inputN::capslock),
// unless it is attached already: attaching a trigger anew switches the light
// off first.
void AttachTrigger(const std::string& directory, const std::string& trigger);

// Attaches a trigger a record names, where a member of the group could
// anyway: a lock light among the LED class devices in leds, a trigger its
// trigger file lists, and only while the light has none, as a run killed
// outright leaves it. So a record read twice, or written by someone who is
// no friend of this run, changes nothing else.
void PutBackRecorded(const std::string& leds, const RecordedTrigger& recorded);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_LED_TRIGGERS_H_
