// The text console's own lock flags (KDGKBLED, KDSKBLED: LED_SCR, LED_NUM,
// LED_CAP in the low bits, their defaults four bits up), on the foreground
// console. A lock key pressed on a text console sets them, and the console
// lights its locks on every keyboard whose lights still follow it; the evdev
// host puts back what a person's press turned on during the signal. Root only.
#ifndef MORVANE_PLATFORM_LINUX_CONSOLE_LOCKS_H_
#define MORVANE_PLATFORM_LINUX_CONSOLE_LOCKS_H_

#include <optional>
#include <string>

namespace morvane {

class ConsoleLocks {
 public:
  // Opens the console at path (/dev/tty0) and notes its flags. Does nothing
  // when path is empty or the flags cannot be read there: every later call
  // then changes nothing.
  explicit ConsoleLocks(const std::string& path);
  ConsoleLocks(const ConsoleLocks&) = delete;
  ConsoleLocks& operator=(const ConsoleLocks&) = delete;
  ~ConsoleLocks();

  // Switches off the flags of the given locks (LED_SCR, LED_NUM, LED_CAP bits)
  // that went on since the console was opened: a person's press while the
  // signal ran. The console then puts its lights in line, on every keyboard
  // whose lock lights still follow it. Returns whether it changed any.
  bool UndoTurnedOn(unsigned locks) const;

 private:
  std::optional<unsigned> Read() const;

  int fd_ = -1;
  unsigned atOpen_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_CONSOLE_LOCKS_H_
