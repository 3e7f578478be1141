# Unit and in-process tests, native build, warnings as errors.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(jobs)"
# The x11 tests need Xvfb; stage 40-x11 runs them.
ctest --preset default -j "$(jobs)" -LE x11
