# The X11 keyboard host and the real morvane executable on private Xvfb
# servers: a watcher on the server's indicators must read exactly the
# message, each symbol standing two step times. On a private XWayland (weston
# on its headless backend), with WAYLAND_DISPLAY and XDG_SESSION_TYPE unset
# as sudo leaves them, the X11 host must decline the display. These tests
# fail, never skip, when they were not built or Xvfb or weston cannot start.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
need_packages xvfb weston xwayland x11-xkb-utils libx11-dev libxrandr-dev libxtst-dev libxi-dev libxkbcommon-dev
cmake --preset default >/dev/null
cmake --build --preset default -j "$(jobs)"
# Verbose: the signal tests print what they measured.
ctest --preset default -L x11 --no-tests=error -j "$(jobs)" -V
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(jobs)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -L x11 --no-tests=error -j "$(jobs)"
