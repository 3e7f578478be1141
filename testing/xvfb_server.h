// A private Xvfb for the X11 tests: started on a display number the server
// picks itself, so tests running side by side never collide.
#ifndef MORVANE_TESTING_XVFB_SERVER_H_
#define MORVANE_TESTING_XVFB_SERVER_H_

#include <sys/types.h>

#include <string>

namespace morvane {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts Xvfb (found on PATH) with -noreset, so that the keyboard state
  // survives the tool's connection closing, and waits until it accepts
  // connections. Returns false and sets error, with the server's own
  // messages, when it does not come up within a few seconds.
  bool Start(std::string& error);
  // Terminates the server and waits for it; nothing when not running.
  void Stop();

  // Gives the server's keyboard the XKB layout ("de", "fr") with setxkbmap
  // (x11-xkb-utils, found on PATH), which also names it in the server's
  // _XKB_RULES_NAMES as a desktop does. Returns false and sets error when
  // setxkbmap does not succeed.
  bool SetLayout(const std::string& layout, std::string& error) const;

  // ":N" once started.
  const std::string& display() const { return display_; }
  // The server runs with real-time scheduling (needs root or an RTPRIO
  // limit); without it, other load on the machine delays its timestamps.
  bool realtime() const { return realtime_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string logPath_;
  bool realtime_ = false;
};

}  // namespace morvane

#endif  // MORVANE_TESTING_XVFB_SERVER_H_
