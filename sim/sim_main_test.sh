#!/usr/bin/env bash
# morvane-sim's own options that stand alone: --help (or -h), --version,
# --keys on standard output with status 0; --keys lists what morvane --keys
# lists, --keys WORD what morvane --keys WORD lists. And --plot's file. A
# trace that cannot be written and a --count far beyond the devices end with
# status 2.
#
#   sim_main_test.sh MORVANE_SIM MORVANE
set -u
sim=$1
morvane=$2
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # name, program, arguments...: leaves $work/name.out, .err, .status
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  echo $? >"$work/$name.status"
}
source "$(dirname "$0")/../testing/expect.sh"

for option in --help -h --version --keys; do
  run "sim$option" "$sim" "$option"
  expect "morvane-sim $option: status 0" [ "$(cat "$work/sim$option.status")" = 0 ]
  expect "morvane-sim $option: nothing on standard error" [ ! -s "$work/sim$option.err" ]
done
expect "morvane-sim --version" [ "$(cat "$work/sim--version.out")" = "morvane-sim 3.0.3" ]
expect "morvane-sim --help begins with what it does" grep -q '^morvane-sim runs morvane' "$work/sim--help.out"
expect "morvane-sim --help has the option summary" grep -q '^usage: morvane-sim \[OPTION\]... \[--\] \[ARG\]...$' \
  "$work/sim--help.out"
expect "morvane-sim -h is morvane-sim --help" cmp -s "$work/sim-h.out" "$work/sim--help.out"
run tool-keys "$morvane" --keys
expect "morvane --keys: status 0" [ "$(cat "$work/tool-keys.status")" = 0 ]
expect "morvane-sim --keys is morvane --keys" cmp -s "$work/sim--keys.out" "$work/tool-keys.out"
expect "morvane --keys lists enter" grep -q '^  enter  *40  0x28  KEY_ENTER' "$work/tool-keys.out"
run sim-keys-word "$sim" --keys page
run tool-keys-word "$morvane" --keys page
expect "morvane-sim --keys page: status 0" [ "$(cat "$work/sim-keys-word.status")" = 0 ]
expect "morvane-sim --keys page is morvane --keys page" cmp -s "$work/sim-keys-word.out" "$work/tool-keys-word.out"
expect "morvane --keys page lists pageup" grep -q '^  pageup ' "$work/tool-keys-word.out"
expect "morvane --keys page lists no enter" bash -c "! grep -q '^  enter ' '$work/tool-keys-word.out'"
run sim-keys-none "$sim" --keys zzz
expect "morvane-sim --keys zzz: status 1" [ "$(cat "$work/sim-keys-none.status")" = 1 ]
expect "morvane-sim --keys zzz: says so" grep -q "no key name holds 'zzz'" "$work/sim-keys-none.err"
# A word that would steer a terminal comes back printable.
run sim-keys-escape "$sim" --keys $'\e[2J\a\xff'
expect "morvane-sim --keys ESC...: shown escaped" grep -qF "no key name holds '\x1b[2J\x07\xff'" \
  "$work/sim-keys-escape.err"
expect "morvane-sim --keys ESC...: no raw byte" bash -c "! LC_ALL=C grep -q '[^ -~]' '$work/sim-keys-escape.err'"

run together "$sim" --version --show
expect "morvane-sim --version --show: status 2" [ "$(cat "$work/together.status")" = 2 ]
expect "morvane-sim --version --show: says why" grep -q "option '--version' stands alone" "$work/together.err"
# A trace that cannot be written fails the run; so does a count that would
# only make the run long.
run full-trace "$sim" --trace /dev/full -- 4 n
expect "morvane-sim --trace /dev/full: status 2" [ "$(cat "$work/full-trace.status")" = 2 ]
expect "morvane-sim --trace /dev/full: says why" \
  grep -qx "morvane-sim: cannot write the trace to '/dev/full': No space left on device" "$work/full-trace.err"
run full-trace-early "$sim" --trace /dev/full -- 20 b
expect "morvane-sim --trace /dev/full, an early end: status 2" [ "$(cat "$work/full-trace-early.status")" = 2 ]
run huge-count "$sim" --count 2147483647 -- 4 n
expect "morvane-sim --count 2147483647: status 2" [ "$(cat "$work/huge-count.status")" = 2 ]
expect "morvane-sim --count 2147483647: says the most" \
  grep -q "^morvane-sim: bad value '2147483647' for --count: at most 16 " "$work/huge-count.err"
run near-count "$sim" --device 0x41,7 --count 17 -- 4 n
expect "morvane-sim --count 17 with one device: runs (status 0)" [ "$(cat "$work/near-count.status")" = 0 ]

# --plot writes the picture after the run, and a picture it cannot write
# ends the run before anything happens.
run plot "$sim" --plot "$work/plot.svg" -- a s 0 n
expect "morvane-sim --plot: the tool's status" [ "$(cat "$work/plot.status")" = 0 ]
expect "morvane-sim --plot: an SVG picture" grep -q '^<svg xmlns="http://www.w3.org/2000/svg"' "$work/plot.svg"
# Control bytes, markup and no UTF-8 on the command line: still XML.
run plot-escapes "$sim" --plot "$work/escapes.svg" -- a s 0 n $'4<&\e[2J\a\r\xff\xc3' n
expect "morvane-sim --plot with control bytes: the tool's status" [ "$(cat "$work/plot-escapes.status")" = 0 ]
expect "morvane-sim --plot with control bytes: no raw byte" \
  bash -c "! LC_ALL=C grep -q '[^ -~]' '$work/escapes.svg'"
if command -v xmllint >/dev/null; then
  expect "morvane-sim --plot with control bytes: well-formed XML" xmllint --noout "$work/escapes.svg"
fi
# Started with standard input, output and error closed: the trace and the
# plot hold what they hold when all three are open, and nothing the run
# prints (the debug lines, --show's summary) goes into them.
run closed-open "$sim" --trace "$work/open.trace" --plot "$work/open.svg" --show -- 4 sd 0 n
(exec 0<&- 1>&- 2>&- && "$sim" --trace "$work/closed.trace" --plot "$work/closed.svg" --show -- 4 sd 0 n)
expect "morvane-sim with 0 to 2 closed: status 0" [ $? = 0 ]
expect "morvane-sim with 0 to 2 closed: the trace as with them open" cmp -s "$work/closed.trace" "$work/open.trace"
expect "morvane-sim with 0 to 2 closed: the plot as with them open" \
  bash -c "sed 's|/closed\\.|/open.|g' '$work/closed.svg' | cmp -s - '$work/open.svg'"
run plot-nowhere "$sim" --plot "$work/no/such/dir/plot.svg" -- a s 0 n
expect "morvane-sim --plot NOWHERE: status 2" [ "$(cat "$work/plot-nowhere.status")" = 2 ]
expect "morvane-sim --plot NOWHERE: says why" grep -q "^morvane-sim: cannot write the plot to '.*': No such file" \
  "$work/plot-nowhere.err"
# --layout: what the keys type on a layout libxkbcommon compiles, in the
# notes of --show; an unknown layout is an option error; without it nothing
# is said about layouts.
run layout-fr "$sim" --layout fr --show -- a n 0 n
expect "--layout fr: status 0" [ "$(cat "$work/layout-fr.status")" = 0 ]
expect "--layout fr names the layout" grep -qx '  note: keyboard layout: fr (from --layout); key names are US positions' \
  "$work/layout-fr.out"
expect "--layout fr: a types q" grep -qx '  note: contact 0 closes: a, types q here (layout fr)' "$work/layout-fr.out"
expect "--layout fr: which key to write" grep -qx "  note: 'a' types q on this layout; to type a, write 'q'" \
  "$work/layout-fr.out"
run layout-de "$sim" --layout de --show -- z n 0 n
expect "--layout de: z types y" grep -qx '  note: contact 0 closes: z, types y here (layout de)' "$work/layout-de.out"
run layout-us "$sim" --layout us --show -- z n 0 n
run no-layout "$sim" --show -- z n 0 n
expect "--layout us says what no layout says" cmp -s "$work/layout-us.out" "$work/no-layout.out"
expect "no layout, no layout note" [ -z "$(grep layout "$work/no-layout.out")" ]
run layout-unknown "$sim" --layout xx --show -- a n 0 n
expect "--layout xx: status 2" [ "$(cat "$work/layout-unknown.status")" = 2 ]
expect "--layout xx: says so" grep -qx "morvane-sim: no keyboard layout 'xx' (XKB names such as de or fr(azerty))" \
  "$work/layout-unknown.err"
run keys-typed "$sim" --layout fr -- --keys é
expect "--keys é on fr finds KEY_2" grep -q '^  digit2  *31  0x1f  KEY_2  types é$' "$work/keys-typed.out"
# --plot takes only a name that ends in .svg: the picture is SVG.
run plot-png "$sim" --plot "$work/x.png" -- a s 0 n
expect "morvane-sim --plot x.png: status 2" [ "$(cat "$work/plot-png.status")" = 2 ]
expect "morvane-sim --plot x.png: says why" grep -qx "morvane-sim: bad value '.*x.png' for --plot: expected a file name that ends in .svg" \
  "$work/plot-png.err"
expect "morvane-sim --plot x.png: writes nothing" [ ! -e "$work/x.png" ]
# --help fits 80 columns.
expect "morvane-sim --help fits 80 columns" [ -z "$(awk 'length > 80' "$work/sim--help.out")" ]
# On a terminal (util-linux script): no arguments give the usage; notes
# that --show was not asked for are said in one line. Off one, neither.
on_terminal() { script -qec "$*" /dev/null </dev/null | tr -d '\r'; }
expect "bare morvane-sim on a terminal: its usage" \
  bash -c "[ \"\$(script -qec \"'$sim'\" /dev/null </dev/null | tr -d '\\r' | head -1)\" = 'usage: morvane-sim [OPTION]... [--] [ARG]...' ]"
run bare "$sim"
expect "bare morvane-sim off a terminal: silent" [ ! -s "$work/bare.err" ] && [ ! -s "$work/bare.out" ]
expect "notes without --show on a terminal: one line" \
  [ "$(on_terminal "'$sim' a n 0 n 300 b")" = "morvane-sim: 1 note on what reaches the device: --show shows it" ]
expect "no notes on a terminal: nothing" [ -z "$(on_terminal "'$sim' a n 0 n 30 b")" ]
run notes-off "$sim" a n 0 n 300 b
expect "notes without --show off a terminal: nothing" [ ! -s "$work/notes-off.err" ]

exit $failed
