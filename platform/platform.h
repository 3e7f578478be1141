// What the platform the tool was built for provides: the device maker's
// library and a keyboard host. Exactly one implementation of each function
// is linked into the morvane executable; the build picks it.
#ifndef MORVANE_PLATFORM_PLATFORM_H_
#define MORVANE_PLATFORM_PLATFORM_H_

#include <memory>
#include <string>

#include "device/varnel.h"
#include "ledlink/keyboard_host.h"

namespace morvane {

// The library object of this platform.
std::unique_ptr<CVarnel> MakePlatformVarnel();

// Opens the keyboard host of the machine the tool runs on. Returns null and
// sets whyNot to a one-line explanation (no line end) when there is none.
std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(std::string& whyNot);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_PLATFORM_H_
