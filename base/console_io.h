// What the consoles of console.h need from the operating system; one
// implementation per platform (console_io-posix.cc, console_io-win32.cc).
#ifndef MORVANE_BASE_CONSOLE_IO_H_
#define MORVANE_BASE_CONSOLE_IO_H_

#include <functional>
#include <string_view>
#include <thread>

#include "base/console.h"

namespace morvane {

// Writes text whole to the process's standard output or error, waiting as
// long as that takes; a write that fails drops the rest of the text.
void WriteToStandardStream(ConsoleStream stream, std::string_view text);

// Called first in main: each of the standard descriptors 0, 1 and 2 that
// the process was started without is opened on /dev/null, so that no file,
// device or socket opened later takes its number and gets the tool's output
// (a lock light's brightness file, the X server's connection).
void OpenMissingStandardDescriptors();

// Whether the standard stream goes to a terminal (a console window on
// Windows).
bool StandardStreamIsTerminal(ConsoleStream stream);

// Starts a thread that runs body with every signal blocked: signals sent to
// the process then reach the threads that wait for them, and a write of its
// own never stops the process (SIGTTOU of a background job).
std::thread StartQuietThread(std::function<void()> body);

}  // namespace morvane

#endif  // MORVANE_BASE_CONSOLE_IO_H_
