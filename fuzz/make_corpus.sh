#!/usr/bin/env bash
# Writes the fuzzer's seed corpus into fuzz/corpus: the command lines and
# device situations of the tool's documented examples, in the input format of
# fuzz/fuzz_case.h. Run it after changing the format or adding a seed; the
# files are checked in.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus"
mkdir -p "$out"

# seed NAME HEADER ARGUMENT...
# HEADER is hexadecimal bytes separated by blanks (the run byte, count
# override, locks, refused call low and high, list sizes, then 4 bytes per
# device and the fault addresses). The program name comes first.
seed() {
  local name=$1 header=$2
  shift 2
  {
    local byte
    for byte in $header; do printf "\\x$byte"; done
    printf '%s' morvane
    local argument
    for argument in "$@"; do printf '\0%s' "$argument"; done
  } >"$out/$name"
}

none='00 00 00 00 00 00'
# one VERSION [LISTS [FLAGS [FAULTS]]]: the header of one device of family
# 0x41 with that version, list-size byte, contact flags and fault bytes.
one() { echo "01 00 00 00 00 ${2:-00} 00 $1 ${3:-00} 00 ${4:-}"; }

# The driver's ends.
printf '\x00\x00\x00\x00\x00\x00' >"$out/empty-argument-vector"
seed no-arguments "$none"
seed only-value-pair "$none" 20 b
seed only-value-pair-debug "$none" 20 bd
seed illegal-after-debug "$none" 4 d abc
seed debug-no-device "$none" 4 d 0 n
seed negative-count '08 ff 00 00 00 00' 4 d 0 n
seed none-supported '02 00 00 00 00 00 0a 07 00 00 fe 03 00 00' 4 sd 0 n
seed all-writes-fail '21 00 00 00 00 00 00 07 00 00' 4 s 0 n
seed typical-run "$(one 07)" 4 s 0 n

# The command line.
seed grammar-example "$none" 4 s 0 n 5 rc 0 n 30 b
seed grammar-example-device "$(one 07 00 02)" 4 s 0 n 5 rc 0 n 30 bd
seed no-modifiers "$none" 4 n 0 n
seed last-number-alone "$none" 4 s 0
seed number-as-flags "$none" 4 5 6
seed right-modifiers "$none" 4 cSG
seed blank-ends-flags "$none" 4 's c'
seed repeat-letters "$none" 4 n 0 rn 5 n 0 n 6 rn 0 n
seed bounce-pair "$none" 4 n 0 n 20 b
seed bounce-pair-then-shift "$none" 4 n 0 n 20 bs
seed stack-clear-zero "$none" 0 x 4 n 0 n
seed step-time "$none" 250 t 4 n
seed illegal-first "$none" abc
seed illegal-later "$none" 4 n abc
seed hex-reads-zero "$none" 0x1A n
seed minus-one "$none" -1 n
seed out-of-range "$none" 2147483648 n
seed below-range "$none" 4 n -2147483649 n
seed value-letters-below-zero "$none" 4 bsbtx 5 rn
seed every-letter "$none" 7 bcdgrstxBCDGRSTX 9 abcdefghijklmnopqrstuvwxyz
pairs=()
for i in $(seq 1 50); do pairs+=("$i" n); done
seed forty-nine-pairs "$none" "${pairs[@]}"
seed nine-entries "$none" 1 n 2 n 3 n 4 n 5 n 6 n 7 n 8 n 9 n

# The direct road.
seed search-order '03 00 00 00 00 00 0a 05 00 00 01 05 00 00 00 07 00 00' 4 s 0 n d
seed flags-02-version-5 "$(one 05 00 02)" 4 r 0 n
seed flags-08-version-3 "$(one 03 00 08)" 4 n 0 n 5 n 0 rn
seed flags-0a-version-6 "$(one 06 00 0a)" 4 n 0 n
seed flags-f5-version-4 "$(one 04 00 f5)" 4 n 0 n
seed version-0 "$(one 00)" 4 n 0 n
seed version-negative "$(one ff 00 02)" 4 n 0 n
seed version-2-two-contacts "$(one 02 00 02)" 4 n 0 n
seed version-3-repeat "$(one 03)" 4 rn 0 n
seed version-2-repeat "$(one 02)" 4 rn 0 n
seed bounce-64 "$(one 07)" 4 n 0 n 64 b
seed bounce-100 "$(one 04)" 4 n 0 n 100 b
seed bounce-negative "$(one 07)" 4 n 0 n -5 b
seed flags-repeat-clear-0 "$(one 07)" 4 rn 0 n 0 x
seed flags-clear-5 "$(one 07)" 4 n 0 n 5 x
seed flags-clear-20 "$(one 08)" 4 n 0 n 20 x
seed flags-clear-negative "$(one 07)" 4 rn 0 n -3 x
seed family-42-four-entries '01 00 00 00 00 00 01 01 00 00' 4 n 0 n 5 rn 0 n 3 x
seed pair-3-fails-once "$(one 07 40 00 '1e 00')" 4 n 0 n
seed repeat-switch-fails "$(one 03 40 02 '24 00')" 4 n 0 n
seed repeat-switch-fails-version-5 "$(one 05 40 02 '24 01')" 4 n 0 n
seed code-minus-one "$(one 07)" -1 n 0 n
seed flags-unreadable "$(one 05 01 02 03)" 4 n 0 n
seed every-read-fails '11 00 00 00 00 00 00 03 00 00' 4 sd 0 n
seed report-example '01 00 00 00 00 00 00 03 00 03' 4 s 0 n 20 bd
seed bounce-write-fails "$(one 07 08 00 05)" 4 n 0 n 30 b

# The keyboard-LED road.
seed form-35 "$none" 1 n 2 n 3 n 4 n 5 n 6 n 7 n 8 n 9 n
seed form-101-debug "$none" 1 n 2 n 3 n 4 n 5 n 6 n 7 n 8 n 9 n 10 n 11 n 12 n 13 n 14 n 15 n 16 n 17 d
seed bounce-256 "$none" 4 n 0 n 256 b
seed bounce-300 "$none" 4 n 0 n 300 b
seed step-zero "$none" 0 t 4 s 0 n
seed step-negative "$none" -5 t 4 s 0 n
seed step-zero-pair '40 00 00 00 00 00' 4 s 0 n
seed all-locks-on '00 00 07 00 00 00' 4 s 0 nd
seed num-lock-on '00 00 02 00 00 00' 4 s 0 n
seed refused-first-call '00 00 00 01 00 00' 4 s 0 n
seed refused-key-down '00 00 02 03 00 00' 4 s 0 nd
seed refused-key-up '00 00 00 04 00 00' 4 s 0 n
seed refused-closing '00 00 00 9c 00 00' 4 s 0 n
seed no-keyboard-host '80 00 00 00 00 00' 4 s 0 nd

# What the keyboard host stages during the signal.
# staged LOCKS INTERRUPT STATUS IGNORE [AFTER:LOCK]...: the header of a run
# with no device, lock states LOCKS (hexadecimal: 1 Caps, 2 Num, 4 Scroll),
# the stop request raised during host call INTERRUPT (0 never) with STATUS
# (130, 143 or 129), batches not applied from SendInput call IGNORE (0
# never), and a stray change of lock C, N or S after host call AFTER.
le16() { printf ' %02x %02x' $(($1 & 255)) $(($1 >> 8)); }
staged() {
  local locks=$1 interrupt=$2 status=$3 ignore=$4
  shift 4
  printf '00 00 %02x 00 00 00' $((0x$locks | 8))
  le16 "$interrupt"
  case $status in 130) printf ' 00' ;; 143) printf ' 01' ;; 129) printf ' 02' ;; esac
  le16 "$ignore"
  printf ' %02x' $#
  local stray
  for stray in "$@"; do
    le16 "${stray%%:*}"
    case ${stray#*:} in C) printf ' 00' ;; N) printf ' 01' ;; S) printf ' 02' ;; esac
  done
}
# With Num Lock on, the 19-byte message of "4 s 0 n" has the clearing batch
# at call 4, the start pattern at 8, its first symbol at 12, and the closing
# key-down at call 316; without a lock on, everything comes 4 calls earlier.
seed interrupt-reading "$(staged 00 2 130 0)" 4 s 0 n
seed interrupt-clearing "$(staged 02 5 130 0)" 4 s 0 n
seed interrupt-start "$(staged 02 9 143 0)" 4 s 0 nd
seed interrupt-symbol "$(staged 00 14 129 0)" 4 s 0 nd
seed interrupt-last-settle "$(staged 02 315 130 0)" 4 s 0 n
seed interrupt-closing "$(staged 02 316 130 0)" 4 s 0 n
seed interrupt-closing-hold "$(staged 02 317 143 0)" 4 s 0 nd
seed stray-before-read "$(staged 00 0 130 0 1:N 2:S)" 4 s 0 n
seed stray-after-call-0 "$(staged 02 0 130 0 0:N)" 4 s 0 n
seed stray-after-read "$(staged 00 0 130 0 2:C)" 4 s 0 n
seed stray-symbol "$(staged 02 0 130 0 21:C)" 4 s 0 nd
seed stray-scroll-symbol "$(staged 00 0 130 0 13:S)" 4 s 0 n
seed stray-after-closing "$(staged 02 0 130 0 316:C 318:N)" 4 s 0 n
seed stray-during-clean-up "$(staged 00 9 130 0 13:N)" 4 s 0 n
seed not-applied "$(staged 02 0 130 5)" 4 s 0 n
seed not-applied-key-up "$(staged 02 0 130 4)" 4 s 0 nd
seed not-applied-closing "$(staged 02 0 130 157)" 4 s 0 n
seed not-applied-closing-key-up "$(staged 02 0 130 158)" 4 s 0 n
# Refused from SendInput call 7: the clean-up's batch that would switch the
# locks off.
header=$(staged 00 13 130 0)
seed interrupt-refused-clean-up "${header/08 00 00/08 07 00}" 4 s 0 n
