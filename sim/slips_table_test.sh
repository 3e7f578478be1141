#!/usr/bin/env bash
# The command lines a new user gets wrong, through morvane-sim as a person
# would try them: for each, the status, the first line on standard error
# (the message, or nothing) and, with --show, the notes that morvane shows
# on a terminal as its lines on what the device gets otherwise than typed.
#
#   slips_table_test.sh MORVANE_SIM
set -u
sim=$1
failed=0
source "$(dirname "$0")/../testing/expect.sh"
work_err=$(mktemp)
long=$(printf 'x%.0s' $(seq 1 100000))
# name | status | first line of standard error | notes of --show, joined by " / "
cases=(
  "0 shift|1|nothing to send: the 't' in 'shift' made '0 shift' a step-time setting; for the Shift key alone write '0 s', for the key name use 'leftshift n'|"
  "0 ctrl+c|1|nothing to send: the 't' in 'ctrl+c' made '0 ctrl+c' a step-time setting; for the Ctrl key alone write '0 c', for the key name use 'leftctrl n'|"
  "0 enter|1|nothing to send: the 't' in 'enter' made '0 enter' a step-time setting; for the key name use 'enter n'|"
  "0 tab|1|nothing to send: the 't' in 'tab' made '0 tab' a step-time setting; for the key name use 'tab n'|"
  "30 b|1|nothing to send: '30 b' is a bounce-time setting; to send the key b on a contact, write 'b n'|"
  "0 a 1 b|0||'0 a' is code 0 with the flag a (left Alt): to send the key a on a contact, write 'a n' / '1 b' is a bounce time of 1 ms: to send the key b on a contact, write 'b n'"
  "1 n|0||code 1 is no key; the digit key 1 is KEY_1"
  "10 t 20 t a n|0||the step time 10 is replaced by 20"
  "a n 5 b 6 b|0||the bounce time 5 is replaced by 6"
  "a n 1 x 2 x|0||the stack-clear time 1 is replaced by 2 / the stack-clear time (2 s) is not sent on the keyboard-LED road"
  "0 t 4 n|1|a step time of 0 ms is faster than a keyboard was shown to carry; the smallest step time is 1 ms|"
  # 4 ms reached the USB keyboard whole: taken, with the lines that say so.
  "4 shift 0 n|0||'4 shift' is a setting, not a key: the 't' in 'shift' makes it a step time of 4 ms / a step time of 4 ms is faster than keyboards can be relied on to show the lights (5 ms or more): the device may miss steps"
  "4 n -5 t|1|a step time of -5 ms is faster than a keyboard was shown to carry; the smallest step time is 1 ms|"
  "$long n|1|unknown key name '$(printf 'x%.0s' $(seq 1 60))...' (100000 bytes) (morvane --keys lists every name)|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r line status first notes <<<"$entry"
  # shellcheck disable=SC2086 # the command line's words
  out=$("$sim" --show -- $line 2>"$work_err")
  got=$?
  name=${line:0:40}
  expect "$name: status $status" [ "$got" = "$status" ]
  expect "$name: first line on standard error" [ "$(head -1 "$work_err")" = "$first" ]
  shown=$(sed -n 's/^  note: //p' <<<"$out" | paste -sd'|' | sed 's/|/ \/ /g')
  expect "$name: the notes" [ "$shown" = "$notes" ]
done
rm -f "$work_err"
exit $failed
