// Used where the build has no keyboard host for its platform.
#include "platform/platform.h"

namespace morvane {

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const StopRequest& /*stop*/, std::string& whyNot) {
  whyNot = "this build of morvane has no keyboard host for its platform";
  return nullptr;
}

}  // namespace morvane
