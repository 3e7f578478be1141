// The key source of Windows: the console's input records
// (ReadConsoleInputW), with each key's virtual key, scan code, press and
// release; a key down again while held is its repeat. The console cannot
// tell one keyboard from another.
#ifndef MORVANE_PLATFORM_WINDOWS_CONSOLE_KEY_SOURCE_H_
#define MORVANE_PLATFORM_WINDOWS_CONSOLE_KEY_SOURCE_H_

#include <memory>
#include <string>

#include "keycheck/key_source.h"
#include "ledlink/host_request.h"

namespace morvane {

// Reads the console input of standard input until destroyed. Null with
// whyNot when standard input is no console.
std::unique_ptr<KeySource> OpenConsoleKeySource(const KeyboardHostRequest& request, std::string& whyNot);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_WINDOWS_CONSOLE_KEY_SOURCE_H_
