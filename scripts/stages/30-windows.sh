# The Windows build: cross-compiled with MinGW-w64, tested under Wine. Runs
# the unit suite, the end-to-end test of the real Windows keyboard host, and
# morvane.exe itself as a user would.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
# Debian 12 has no wine64 command: the wine command runs 64-bit programs.
# build-windows-zip installs zip; the check of its archive below needs unzip.
need_packages g++-mingw-w64-x86-64 wine wine64 googletest unzip

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(jobs)"

build=build/windows
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Statically linked: the executables import only DLLs that ship with Windows.
for exe in "$build"/morvane.exe "$build"/morvane-sim.exe "$build"/morvane_tests.exe "$build"/platform/windows/morvane_host_windows_tests.exe; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}'); do
    case "${dll,,}" in
      kernel32.dll | user32.dll | winmm.dll | msvcrt.dll | advapi32.dll) ;;
      *) fail "$exe imports $dll" ;;
    esac
  done
done

# A Wine prefix of our own inside the build tree; no display, no debug
# chatter, no Mono or Gecko installers, and a crash ends the program at once
# instead of waiting in a dialog.
export WINEPREFIX="$MORVANE_ROOT/$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
fi
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Let everything the prefix set-up started run down before the tests: a
# test program that reaches a server on its way out has its connection
# reset.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# The unit suite and the host test. The host test toggles the lock keys,
# which Wine keeps in its server for all its processes: ctest restarts the
# server before it and runs it alone.
# A test program that starts just as an idle wineserver shuts down has its
# connection reset ("wine client error ... Connection reset by peer") and
# fails before it ran a test; such tests alone run once more.
ctest_log=$build/ctest.log
if ! ctest --preset windows -j "$(jobs)" 2>&1 | tee "$ctest_log"; then
  if grep -q "wine client error" "$ctest_log"; then
    echo "windows: a test program reached a wineserver on its way out; running the failed tests again"
    ctest --preset windows --rerun-failed || fail "ctest under Wine"
  else
    fail "ctest under Wine"
  fi
fi

# morvane.exe as a user runs it. Windows writes text with CR LF line ends.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
run_morvane() {
  # Lock states all off, as the new process reads them; -w waits until the
  # old server is gone, so the next process does not reach a dying one.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  set +e
  wine "$build"/morvane.exe "$@" >"$out" 2>"$err"
  status=$?
  set -e
  sed -i 's/\r$//' "$out" "$err"
}

run_morvane
[ "$status" -eq 1 ] || fail "no arguments: status $status, expected 1"
[ ! -s "$out" ] && [ ! -s "$err" ] || fail "no arguments: printed something"

run_morvane '#abc'
expected_usage=$(printf '%s\n' \
  'illegal key code 1' \
  'Usage:' \
  'Morvane <code1> [sScCaAgGnrbxd] <code2> [sScCaAgG]' \
  'code1 = sended when pressing key' \
  'code2 = sended when releasing key, 0 if none' \
  's=shift left, c=ctrl left, a=alt left, g=gui left, n=normal' \
  'S=shift right, C=ctrl right, A=alt right, G=gui right' \
  'r=repeat key as long as key is pressed' \
  $'sScCaAgG\tsecond key' \
  'b=bounce time in ms in next argument' \
  'x=stack clear time in s in next argument, 0 possible if stacker without clear' \
  'd=print debug info')
[ "$status" -eq 1 ] || fail "illegal number: status $status, expected 1"
[ ! -s "$out" ] || fail "illegal number: printed on standard output"
[ "$(cat "$err")" == "$expected_usage" ] || fail "illegal number: usage text differs: $(cat "$err")"

run_morvane entr n
[ "$status" -eq 1 ] || fail "unknown key name: status $status, expected 1"
[ "$(sed -n 1p "$err")" == "unknown key name 'entr'; did you mean 'enter'? (morvane --keys lists every name)" ] ||
  fail "unknown key name: $(sed -n 1p "$err")"
run_morvane --version
[ "$status" -eq 0 ] && [ "$(cat "$out")" == "morvane 3.0.3" ] || fail "--version: status $status: $(cat "$out")"
run_morvane --help
[ "$status" -eq 0 ] && grep -q '^usage: morvane \[--\] CODE FLAGS' "$out" || fail "--help: status $status: $(head -2 "$out")"

# A console of its own (Wine on a terminal gives the program one that no
# other Windows process shares, as a double-click in Explorer does). Without
# arguments: the help, the prompt, and a wait for a key, which the terminal
# then sends. With arguments (a shortcut with arguments): it runs them, the
# signal with its debug lines, and then waits for the key before the window
# closes. The Wine console draws with cursor movements: compare the letters
# only.
own_console() {  # seconds before the key, command line; leaves $letters, $status, $seconds
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local started=$SECONDS
  set +e
  (sleep "$1"; printf x) | timeout 120 script -qec "wine '$build/morvane.exe' $2" /dev/null >"$out" 2>&1
  status=$?
  set -e
  seconds=$((SECONDS - started))
  letters=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$out" | tr -d ' \r\n\t')
}
own_console 5 ""
[ "$status" -eq 1 ] || fail "own console: status $status, expected 1 (124: it did not end on a key)"
[[ $letters == *usage:morvane*CODEFLAGS* ]] || fail "own console: no help: $letters"
[[ $letters == *MoreinREADME.txt,besidemorvane.exe.* ]] || fail "own console: the help does not point to README.txt"
[[ $letters == *Pressanykeytoclosethiswindow.* ]] || fail "own console: no prompt: $letters"
# 19 bytes at 5 ms a step: under a second of signal, long before the key.
own_console 8 "4 sd 0 n 5 t"
[ "$status" -eq 0 ] || fail "own console with arguments: status $status, expected 0 (124: it did not end on a key)"
[[ $letters == *version3.0.3* ]] || fail "own console with arguments: the arguments did not run: $letters"
[[ $letters == *18:000\[00\]*Pressanykeytoclosethiswindow.* ]] ||
  fail "own console with arguments: no signal, then the prompt: $letters"
[[ $letters != *usage:morvane* ]] || fail "own console with arguments: the help instead of the run"
[ "$seconds" -ge 7 ] || fail "own console with arguments: ended after $seconds s, before the key"

# Shift+A on contact 0, nothing on release, debug on, LED step time 1 ms
# (the smallest): the stand-in library finds no device, so the message goes
# out on the lock keys.
run_morvane 4 s 0 nd 1 t
[ "$status" -eq 0 ] || fail "LED road: status $status, expected 0: $(cat "$err")"
[ ! -s "$err" ] || fail "LED road: printed on standard error: $(cat "$err")"
grep -q '^.*morvane\.exe version 3\.0\.3$' <(sed -n 1p "$out") || fail "LED road: banner: $(sed -n 1p "$out")"
[ "$(sed -n 2p "$out")" == "OpenHalvorn found 0 devices" ] || fail "LED road: count line: $(sed -n 2p "$out")"
expected_bytes=$(printf '%s\n' '00: 064 [40]' '01: 010 [0a]' '02: 002 [02]' '03: 004 [04]' &&
  for p in $(seq 4 18); do printf '%02d: 000 [00]\n' "$p"; done)
[ "$(sed -n '3,$p' "$out")" == "$expected_bytes" ] || fail "LED road: byte lines: $(sed -n '3,$p' "$out")"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# The release zip holds the two programs and the README with Windows line
# ends, and the morvane-sim.exe in it runs.
if scripts/build-windows-zip; then
  version=$(sed -n 's/^project(morvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  name=morvane-$version-windows-x86_64
  unzip -l "build/$name.zip"
  for file in morvane.exe morvane-sim.exe README.txt; do
    unzip -Z1 "build/$name.zip" >"$out"
    grep -qx "$name/$file" "$out" || fail "release zip: no $name/$file"
  done
  unpacked=build/windows/zip-check
  rm -rf "$unpacked"
  unzip -q "build/$name.zip" -d "$unpacked"
  grep -q $'\r$' "$unpacked/$name/README.txt" || fail "release zip: README.txt has Unix line ends"
  set +e
  wine "$unpacked/$name/morvane-sim.exe" --locks 010 --show -- 4 s 0 n 30 b >"$out" 2>"$err"
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "release zip: morvane-sim.exe: status $status: $(cat "$err")"
  grep -q '^LED signal: 19 bytes decoded' "$out" || fail "release zip: morvane-sim.exe decoded nothing: $(cat "$out")"
  rm -rf "$unpacked"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
else
  fail "build-windows-zip"
fi

[ "$failures" -eq 0 ]
