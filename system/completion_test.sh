#!/usr/bin/env bash
# The bash completion of morvane and morvane-sim: what it offers for a
# command line typed so far, compared with what is expected.
#
#   completion_test.sh MORVANE MORVANE_SIM
set -u
morvane=$1
sim=$2
# shellcheck source=system/completion.bash
source "$(dirname "$0")/completion.bash"
failed=0

# complete_line FUNCTION PROGRAM WORD...: the words offered when the last
# WORD is the one being typed, sorted, on one line.
complete_line() {
  local function=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {  # expected, function, program, words...
  local expected=$1
  shift
  local actual
  actual=$(complete_line "$@")
  if [ "$actual" = "$expected" ]; then
    echo "ok: ${*:2}"
  else
    echo "FAILED: ${*:2}: offered '$actual', expected '$expected'"
    failed=1
  fi
}

# morvane: options first, key names where a code goes, nothing in flags.
expect '-- --help --keyboard --keyboards --keys --version -h' _morvane "$morvane" -
expect '' _morvane "$morvane" --keyboard ''           # the WORD is the person's
expect 'enter' _morvane "$morvane" --keyboard usb ent    # then the pairs
expect '-- --keyboard' _morvane "$morvane" --keyboard usb --
expect 'enter' _morvane "$morvane" -- ent          # the pairs after a leading --
expect '' _morvane "$morvane" -- enter e
expect 'esc escape' _morvane "$morvane" -- enter n es
expect '' _morvane "$morvane" -- -
expect '--help' _morvane "$morvane" --he
expect 'enter' _morvane "$morvane" ent
expect 'KEY_ENTER' _morvane "$morvane" KEY_ENT
expect 'f1 f10 f11 f12 f13 f14 f15 f16 f17 f18 f19' _morvane "$morvane" f1
expect 'f2 f20 f21 f22 f23 f24' _morvane "$morvane" F2   # names in the case typed
expect 'KEY_F13' _morvane "$morvane" KEY_F13
expect '' _morvane "$morvane" enter e          # a flag string
expect 'esc escape' _morvane "$morvane" enter n es
expect '' _morvane "$morvane" enter n -        # options only first
expect '' _morvane "$morvane" 4                # a number stays a number
expect 'pagedown pageup' _morvane "$morvane" 4 s 0 n pag
expect 'kp0 kp00 kp000' _morvane "$morvane" kp0
expect 'check' _morvane "$morvane" che             # the check, first
expect 'check' _morvane "$morvane" --keyboard usb che
expect 'enter' _morvane "$morvane" check ent       # then its pairs
expect '' _morvane "$morvane" check enter e
expect '' _morvane "$morvane" check -
expect '' _morvane "$morvane" -- che               # a leading --: only pairs
expect '' _morvane "$morvane" enter n che
# An empty word where a code goes: every name, and first the word check.
count=$(complete_line _morvane "$morvane" "" | wc -w)
names=$("$morvane" --keys | awk '/^  / { n += NF - 2 } END { print n }')
if [ "$count" -eq "$((names + 1))" ] && [ "$count" -gt 215 ]; then echo "ok: every name ($count)"; else
  echo "FAILED: an empty word offers $count names and check, morvane --keys has $names"
  failed=1
fi

# morvane-sim: its options, their values, then morvane's arguments.
expect '-- --count --device --fail-read --fail-write --help --interrupt --keys --layout --locks --plot --press --program --refuse-input --show --stray --trace --version -h' _morvane_sim "$sim" -
expect '' _morvane_sim "$sim" --press 0               # a value
expect 'enter' _morvane_sim "$sim" --press 0,1 check ent
expect 'esc escape' _morvane_sim "$sim" -- -- enter n es
expect '--device' _morvane_sim "$sim" --dev
expect '--show' _morvane_sim "$sim" --device 0x41,7 --sh
expect '' _morvane_sim "$sim" --device 0x41,7 --he  # --help stands alone
expect '' _morvane_sim "$sim" --locks e            # a value, not a name
expect 'enter' _morvane_sim "$sim" --show -- ent
expect 'enter' _morvane_sim "$sim" --locks 010 ent
expect 'esc escape' _morvane_sim "$sim" -- enter n es
expect '' _morvane_sim "$sim" -- enter es
expect '' _morvane_sim "$sim" -- -
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# After --plot FILE.svg and --, morvane's arguments: key names.
expect 'enter' _morvane_sim "$sim" --plot x.svg -- ent
expect 'esc escape' _morvane_sim "$sim" --plot x.svg es
touch "$work/trace-file.txt"
expect "$work/trace-file.txt" _morvane_sim "$sim" --trace "$work/trace-f"

exit $failed
