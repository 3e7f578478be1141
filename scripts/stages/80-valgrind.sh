# The unit tests and the morvane executable under valgrind: no invalid memory
# access, no use of uninitialised values, no definite leak. The early ends
# leave the process without destroying the library object on purpose, so
# memory still reachable at exit is expected there and not counted.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
need_build_packages
need_packages valgrind
cmake --preset default >/dev/null
cmake --build --preset default -j "$(jobs)"

# Valgrind's findings get a status of their own, apart from the tool's 0 and 1.
valgrind=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --track-origins=yes)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0

# expect STATUSES COMMAND...: runs COMMAND under valgrind; its status must be
# one of STATUSES (blank-separated).
expect() {
  local statuses=$1
  shift
  local status=0
  "${valgrind[@]}" "$@" >"$out" 2>&1 || status=$?
  if [[ " $statuses " == *" $status "* ]]; then
    echo "ok (status $status): $*"
  else
    echo "FAILED (status $status, expected $statuses): $*"
    tail -n 60 "$out"
    failed=1
  fi
}

expect 0 build/default/morvane_tests --gtest_brief=1
expect 1 build/default/morvane
expect 1 build/default/morvane 4 d abc
expect 1 build/default/morvane 20 bd
# The LED road; where no keyboard host can be opened (no desktop, no keyboard
# device) it ends with a message and status 1.
expect "0 1" build/default/morvane 4 s 0 n 1 t
expect "0 1" build/default/morvane 4 s 0 nd 1 n 2 n 3 n 4 n 5 n 6 n 7 n 8 n 9 n 1 t
# A step time below the smallest is refused before anything is sent.
expect 1 build/default/morvane 4 s 0 n 0 t
# Both roads end to end against the simulated library and host, and an early
# end, which leaves the library object alive on purpose.
expect 0 build/default/morvane-sim --device 0x41,7,3=2 --show -- 4 s 0 nd 5 rc 0 n 30 b 2 x
expect 1 build/default/morvane-sim --device 0x42,1 --fail-write 20@1 -- 4 s 0 n
expect 0 build/default/morvane-sim --locks 111 --show -- 4 s 0 nd 1 t
expect 1 build/default/morvane-sim -- 20 b
exit $failed
