// The triggers of the keyboard lock LEDs: what makes a light follow the
// console's lock (kbd-capslock, kbd-numlock, kbd-scrolllock) or anything
// else. A light's trigger file lists every trigger it can take, the attached
// one in brackets; writing a name attaches that trigger, and writing 0 to
// its brightness detaches it.
#ifndef MORVANE_PLATFORM_LINUX_LED_TRIGGERS_H_
#define MORVANE_PLATFORM_LINUX_LED_TRIGGERS_H_

#include <string>
#include <vector>

#include "platform/linux/put_back_record.h"

namespace morvane {

// The trigger attached to a light, from the text of its trigger file; empty
// when the text marks none.
std::string AttachedTrigger(const std::string& triggerText);

// The triggers a light can take, from the text of its trigger file.
std::vector<std::string> TriggerNames(const std::string& triggerText);

// Attaches the trigger to the light in the directory (.../inputN::capslock),
// unless it is attached already: attaching a trigger anew switches the light
// off first. Returns 0, or the errno of the open or write that failed.
int AttachTrigger(const std::string& directory, const std::string& trigger);

// Whether the word can be a trigger's name: no path, no space, nothing to
// interpret.
bool PlainTriggerName(const std::string& word);

// The records of the triggers the LED class host found (put_back_record.h):
// "LIGHT TRIGGER" lines of lock light names and plain trigger names.
const RecordKind& LedTriggerRecords();

// Attaches a trigger a record names, where a member of the group could
// anyway: a lock light among the LED class devices in leds, a trigger its
// trigger file lists, and only while the light has none, as a run killed
// outright leaves it. So a record read twice, or written by someone who is
// no friend of this run, changes nothing else. Returns "" or, when the
// trigger could not be attached, the light left behind and why.
std::string PutBackRecorded(const std::string& leds, const RecordedSetting& recorded);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_LED_TRIGGERS_H_
