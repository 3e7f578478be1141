#!/usr/bin/env bash
# morvane.exe under Wine, as a user runs it, stopped in the middle of its LED
# signal: by Ctrl+C (SIGINT to the Wine process, which Wine delivers to the
# program as a console Ctrl+C event) and by another program pressing Caps
# Lock. A watcher process reads the locks throughout, as the key device
# would.
#
#   morvane_on_windows_test.sh MORVANE_EXE LOCK_WATCH_EXE PRESS_LOCK_KEY_EXE
#
# Runs in the Wine prefix that WINEPREFIX names and restarts its wineserver:
# it changes the locks of the whole Wine session.
set -euo pipefail
morvane=$1
watch=$2
press=$3

work=$(mktemp -d)
pids=()
fresh_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  fresh_wineserver
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# 19 bytes at 50 ms a step: about 8 s, time enough to cut it short.
step=50
arguments=(4 s 0 n "$step" t)

# Waits up to 60 s until FILE has COUNT lines that begin with PREFIX.
wait_for_lines() {
  local file=$1 prefix=$2 count=$3
  for _ in $(seq 600); do
    [ "$(grep -c "^$prefix" "$file" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.1
  done
  return 1
}

# run_cut NAME HOW STATUS MESSAGE: cuts the signal short once the start
# pattern and four symbols are out, HOW being interrupt or caps.
run_cut() {
  local name=$1 how=$2 expected_status=$3 expected_err=$4
  echo "--- $name"
  # All locks off, as a new wineserver starts.
  fresh_wineserver
  rm -f "$work"/*
  (cd "$work" && exec wine "$watch" "$step" stop >watch.txt) &
  local watch_pid=$!
  pids+=("$watch_pid")
  if ! wait_for_lines "$work/watch.txt" watching 1; then
    fail "$name: the watcher did not start"
    return
  fi
  wine "$morvane" "${arguments[@]}" >"$work/out" 2>"$work/err" &
  local pid=$!
  pids+=("$pid")
  if wait_for_lines "$work/watch.txt" 'change scroll' 5; then
    case $how in
      interrupt) kill -INT "$pid" ;;
      caps) wine "$press" 0x14 || fail "$name: the other program could not press Caps Lock" ;;
    esac
  else
    fail "$name: the watcher saw no signal"
  fi
  local status=0
  wait "$pid" || status=$?
  touch "$work/stop"
  wait "$watch_pid" || fail "$name: the watcher failed"
  sed -i 's/\r$//' "$work/out" "$work/err" "$work/watch.txt"
  sed -n '/^start /,$p' "$work/watch.txt"

  [ "$status" -eq "$expected_status" ] || fail "$name: status $status, expected $expected_status"
  [ ! -s "$work/out" ] || fail "$name: printed on standard output: $(cat "$work/out")"
  [ "$(cat "$work/err")" == "$expected_err" ] || fail "$name: standard error: $(cat "$work/err")"
  grep -qx 'start seen' "$work/watch.txt" || fail "$name: the key device saw no start pattern"
  grep -qx 'complete no' "$work/watch.txt" || fail "$name: the key device got the whole message"
  grep -qx 'end caps off, num off, scroll off' "$work/watch.txt" || fail "$name: locks left on"
}

run_cut "Ctrl+C" interrupt 130 \
  "interrupted: the keyboard locks are off again; the device did not get the configuration"
run_cut "another program presses Caps Lock" caps 1 \
  "keyboard locks changed by someone else during the signal; the device did not get the configuration. Run morvane again and leave the lock keys alone."

[ "$failures" -eq 0 ]
