// Picks the keyboard host of a Windows machine: Windows input, the only one.
#include "platform/platform.h"
#include "platform/windows/host_windows.h"

namespace morvane {

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const StopRequest& stop, std::string& whyNot) {
  return OpenWindowsKeyboardHost(stop, whyNot);
}

}  // namespace morvane
