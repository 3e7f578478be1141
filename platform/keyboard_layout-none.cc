// ReadPlatformKeyboardLayout where the platform has no way to tell it.
#include "platform/platform.h"

namespace morvane {

KeyboardLayout ReadPlatformKeyboardLayout() { return {}; }

}  // namespace morvane
