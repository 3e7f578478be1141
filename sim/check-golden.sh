#!/usr/bin/env bash
# Runs morvane-sim on one golden case and compares its standard output,
# standard error, exit status and trace byte for byte with the case's files.
#
#   check-golden.sh MORVANE_SIM CASE_DIR
#
# CASE_DIR/args holds morvane-sim's arguments, one per line; the script adds
# --trace itself. The expected results are CASE_DIR/stdout, stderr, status
# and trace (no trace file: the run must write none).
#
# With MORVANE_UPDATE_GOLDENS=1 the case's files are rewritten from the run
# instead (review every change before committing it):
#   MORVANE_UPDATE_GOLDENS=1 ctest --preset default -R morvane_sim
set -euo pipefail

sim=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A cross build runs morvane-sim through its emulator (MORVANE_SIM_EMULATOR,
# say wine). A Windows build writes text with CR LF line ends.
emulator=()
[ -n "${MORVANE_SIM_EMULATOR:-}" ] && read -ra emulator <<<"${MORVANE_SIM_EMULATOR//;/ }"

mapfile -t args <"$case_dir/args"
set +e
"${emulator[@]}" "$sim" --trace "$work/trace" "${args[@]}" >"$work/stdout" 2>"$work/stderr"
echo $? >"$work/status"
set -e
if [ ${#emulator[@]} -gt 0 ]; then
  for name in stdout stderr trace; do
    if [ -f "$work/$name" ]; then sed -i 's/\r$//' "$work/$name"; fi
  done
fi

if [ "${MORVANE_UPDATE_GOLDENS:-0}" = 1 ]; then
  for name in stdout stderr status; do cp "$work/$name" "$case_dir/$name"; done
  if [ -f "$work/trace" ]; then cp "$work/trace" "$case_dir/trace"; else rm -f "$case_dir/trace"; fi
  echo "updated $case_dir"
  exit 0
fi

failed=0
for name in stdout stderr status trace; do
  if [ ! -f "$case_dir/$name" ] && [ ! -f "$work/$name" ]; then continue; fi
  if [ ! -f "$case_dir/$name" ]; then
    echo "$name: written, but the case expects none"
    failed=1
  elif [ ! -f "$work/$name" ]; then
    echo "$name: expected, but not written"
    failed=1
  elif ! cmp -s "$case_dir/$name" "$work/$name"; then
    echo "$name differs (--- expected, +++ actual):"
    diff -u "$case_dir/$name" "$work/$name" || true
    failed=1
  fi
done
echo "morvane-sim ${args[*]}: $([ $failed -eq 0 ] && echo ok || echo FAILED)"
exit $failed
