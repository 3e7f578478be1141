#!/usr/bin/env bash
# morvane's own layout without an X server: XKB_DEFAULT_LAYOUT=fr, compiled
# with libxkbcommon, shows on a terminal (a pseudo-terminal made by util-linux
# script) in morvane --keys; off a terminal --keys prints what it always did,
# and a word only a key's typing finds is found.
#
#   keyboard_layout_test.sh MORVANE
set -u
morvane=$1
failed=0
source "$(dirname "$0")/../../testing/expect.sh"
french() { env -u DISPLAY -u WAYLAND_DISPLAY XKB_DEFAULT_LAYOUT=fr "$@"; }
plain() { env -u DISPLAY -u WAYLAND_DISPLAY -u XKB_DEFAULT_LAYOUT "$@"; }

shown=$(french script -qec "'$morvane' --keys a" /dev/null </dev/null | tr -d '\r')
expect "on a terminal the layout is named" grep -qx 'keyboard layout: fr (from XKB_DEFAULT_LAYOUT); key names are US positions' \
  <<<"$shown"
expect "on a terminal a types q" grep -qx '  a                     4  0x04  KEY_A  types q' <<<"$shown"

expect "off a terminal --keys a is what it was" [ "$(french "$morvane" --keys a 2>&1)" = "$(plain "$morvane" --keys a 2>&1)" ]
found=$(french "$morvane" --keys é 2>&1)
expect "off a terminal --keys é finds KEY_2" grep -qx '  digit2               31  0x1f  KEY_2  types é' <<<"$found"
# The US layout, whatever the system's: no key types é there.
env -u DISPLAY -u WAYLAND_DISPLAY XKB_DEFAULT_LAYOUT=us "$morvane" --keys é >/dev/null 2>&1
expect "on a US layout --keys é finds nothing" [ $? = 1 ]

exit $failed
