// Picks the keyboard host of a Windows machine, Windows input, the only one;
// and morvane check's key source, the console's input.
#include "platform/platform.h"
#include "platform/windows/console_key_source.h"
#include "platform/windows/host_windows.h"

namespace morvane {

std::unique_ptr<KeyboardHost> OpenPlatformKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot) {
  return OpenWindowsKeyboardHost(request, whyNot);
}

// Windows keeps one lock state for the whole session and shows it on every
// keyboard; SendInput cannot say which keyboard a key comes from.
KeyboardSurvey SurveyPlatformKeyboards() {
  KeyboardSurvey survey;
  survey.allAtOnce =
      "Windows keeps one lock state for all keyboards and shows it on every one: morvane signals every keyboard at "
      "once here, and --keyboard is not available on Windows";
  survey.choosingUnavailable = true;
  return survey;
}

std::unique_ptr<KeySource> OpenPlatformKeySource(const KeyboardHostRequest& request, std::string& whyNot) {
  return OpenConsoleKeySource(request, whyNot);
}

}  // namespace morvane
