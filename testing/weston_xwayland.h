// A private Wayland compositor (weston on its headless backend) with
// XWayland, for the tests that the X11 host declines an X server whose lock
// states reach no keyboard. Its sockets live in a private runtime directory.
#ifndef MORVANE_TESTING_WESTON_XWAYLAND_H_
#define MORVANE_TESTING_WESTON_XWAYLAND_H_

#include <sys/types.h>

#include <string>

namespace morvane {

class WestonXwayland {
 public:
  WestonXwayland() = default;
  ~WestonXwayland() { Stop(); }
  WestonXwayland(const WestonXwayland&) = delete;
  WestonXwayland& operator=(const WestonXwayland&) = delete;

  // Starts weston (found on PATH) with the headless backend and XWayland, in
  // a fresh XDG_RUNTIME_DIR, and waits until XWayland's display accepts
  // connections (weston starts XWayland at the first one). Returns false and
  // sets error, with weston's own messages, when that does not happen within
  // a few seconds.
  bool Start(std::string& error);
  // Terminates weston, which takes XWayland with it, and waits for it.
  void Stop();

  // XWayland's display, ":N", once started.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string runtimeDir_;
  std::string logPath_;
};

}  // namespace morvane

#endif  // MORVANE_TESTING_WESTON_XWAYLAND_H_
