# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(jobs)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$(jobs)" -LE x11
