// Picks the keyboard host of a Windows machine: Windows input, the only one.
#include "platform/windows/host_windows.h"
#include "platform/platform.h"

namespace morvane {

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const StopRequest& stop, std::string& whyNot) {
  return OpenWindowsKeyboardHost(stop, whyNot);
}

}  // namespace morvane
