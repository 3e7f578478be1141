// Used where the build has no keyboard host and no key source for its
// platform.
#include "platform/platform.h"

namespace morvane {

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const KeyboardHostRequest& /*request*/, std::string& whyNot) {
  whyNot = "this build of morvane has no keyboard host for its platform";
  return nullptr;
}

std::unique_ptr<KeySource> OpenPlatformKeySource(const KeyboardHostRequest& /*request*/, std::string& whyNot) {
  whyNot = "this build of morvane reads no keys on its platform";
  return nullptr;
}

KeyboardSurvey SurveyPlatformKeyboards() {
  KeyboardSurvey survey;
  survey.allAtOnce = "this build of morvane has no keyboard host for its platform";
  survey.choosingUnavailable = true;
  return survey;
}

}  // namespace morvane
