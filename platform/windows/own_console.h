// Whether morvane.exe has a console window of its own, as after a
// double-click in Explorer: then the window would close the moment the
// program ends, before anyone could read it. Free of <windows.h>.
#ifndef MORVANE_PLATFORM_WINDOWS_OWN_CONSOLE_H_
#define MORVANE_PLATFORM_WINDOWS_OWN_CONSOLE_H_

#include <functional>

namespace morvane {

// How many processes share this process's console, as
// GetConsoleProcessList counts them: 0 without a console, 1 when the
// console is this process's own, more when a shell (cmd.exe, PowerShell)
// shares it.
unsigned long CountConsoleProcesses();

// The decision: the console is the program's own when it is the only
// process on it. countProcesses is CountConsoleProcesses, or a stand-in in
// tests.
bool StartedInOwnConsole(const std::function<unsigned long()>& countProcesses);

// Blocks until a key goes down on the console (any key, no Enter needed).
// Returns at once when there is no console input to read.
void WaitForAnyKey();

inline constexpr const char* kPressAnyKey = "Press any key to close this window.\n";

}  // namespace morvane

#endif  // MORVANE_PLATFORM_WINDOWS_OWN_CONSOLE_H_
