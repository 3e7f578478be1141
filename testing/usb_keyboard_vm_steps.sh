#!/bin/sh
# The guest's side of scripts/stages/57-vm-desktop.sh, run by busybox sh as
# the init's steps with the path of morvane: loads the USB modules, finds
# QEMU's USB keyboard, marks it for autosuspend as udev's hardware database
# does, and runs morvane as a member of the group morvane and as root. Prints
# "vm-fixture: ..." lines and exits 0 when every check held.
morvane=$1
# shellcheck source=testing/usb_keyboard_vm_lib.sh
. /bin/usb-keyboard-lib
usb_keyboard || exit 1  # sets usb
port=${usb##*/}
echo "vm-fixture: USB keyboard on port $port, lights: $(ls /sys/class/leds | tr '\n' ' ')"

grant_group

control=$usb/power/control
echo 2000 >"$usb/power/autosuspend_delay_ms"
echo auto >"$control"

# Waits up to $1 tenths of a second for the keyboard's runtime status $2.
wait_status() {
  waited=0
  while [ "$(cat "$usb/power/runtime_status")" != "$2" ] && [ $waited -lt "$1" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ "$(cat "$usb/power/runtime_status")" = "$2" ]
}

arguments="4 s 0 n 50 t"
want="a keyboard slept during the signal; the device did not get the configuration. Run morvane again as root, which keeps the keyboards awake, or after keeping them awake: echo on | sudo tee /sys/bus/usb/devices/$port/power/control"

# 1. A member of the group: may not keep it awake; it sleeps, so the run
# ends before its first change, names the command, and leaves it as it was.
what="a member of the group, the keyboard asleep"
if ! wait_status 100 suspended; then
  fail "$what" "the keyboard did not suspend ($(cat "$usb/power/runtime_status"))"
else
  # shellcheck disable=SC2086
  su -s /bin/sh user -c "$morvane $arguments" 2>/tmp/err
  status=$?
  if [ $status -ne 1 ]; then
    fail "$what" "exit status $status, message: $(cat /tmp/err)"
  elif [ "$(cat /tmp/err)" != "$want" ]; then
    fail "$what" "message: $(cat /tmp/err)"
  elif [ "$(cat "$control")" != auto ]; then
    fail "$what" "power/control is $(cat "$control")"
  else
    ok "$what"
  fi
fi

# 2. A member of the group, the keyboard awake at the start. Each LED report
# counts as use, so at short steps the signal itself keeps it awake; at a
# step of 1.6 s each pattern stands 3.2 s (the kernel suspends it 2 to 3 s
# after its last use), it falls asleep a few symbols in, and the run ends at
# the check that finds it so, status 1 all the same.
what="a member of the group, the keyboard falling asleep midway"
echo on >"$control"
echo auto >"$control"
if ! wait_status 10 active; then
  fail "$what" "the keyboard did not wake ($(cat "$usb/power/runtime_status"))"
else
  started=$(cut -d' ' -f1 /proc/uptime)
  su -s /bin/sh user -c "$morvane 4 s 0 n 1600 t" 2>/tmp/err
  status=$?
  ended=$(cut -d' ' -f1 /proc/uptime)
  if [ $status -ne 1 ] || [ "$(cat /tmp/err)" != "$want" ]; then
    fail "$what" "exit status $status, message: $(cat /tmp/err)"
  elif [ "$(cat "$control")" != auto ]; then
    fail "$what" "power/control is $(cat "$control")"
  else
    echo "vm-fixture: $what: ran from $started s to $ended s of uptime"
    ok "$what"
  fi
fi
sleep 1

# Runs morvane as root in the background; samples the keyboard's status and
# the records meanwhile. Sets pid.
start_root_run() {
  "$morvane" $arguments 2>/tmp/err &
  pid=$!
  : >/tmp/samples
  (
    while kill -0 "$pid" 2>/dev/null; do
      echo "$(cat "$usb/power/runtime_status") $(cat "$control") $(ls /run/morvane-root 2>/dev/null | grep -c usb-power)" >>/tmp/samples
      sleep 0.3
    done
  ) &
  sampler=$!
}
# Then a quiet second, by which the host tells one run's LED reports from
# the next one's.
finish_root_run() {
  wait "$pid"
  status=$?
  wait "$sampler"
  sleep 1
}
# Whether the keyboard stayed awake, kept so with a record, from the first
# sample that saw morvane keep it awake to the last (before morvane opened
# its keyboard host and after it put it back the samples show the rest).
kept_awake() {
  awk '$0 == "active on 1" { if (!first) first = NR; last = NR } { line[NR] = $0 }
       END { if (!first || last - first < 5) exit 1
             for (i = first; i <= last; ++i) if (line[i] != "active on 1") exit 1 }' /tmp/samples
}

# 3. Root, the keyboard asleep at the start: kept awake for the whole
# signal, put back at the end; the host decodes what it received.
what="root, the keyboard asleep at the start"
wait_status 100 suspended || echo "vm-fixture: $what: the keyboard did not suspend first"
start_root_run
finish_root_run
if [ $status -ne 0 ] || [ -s /tmp/err ]; then
  fail "$what" "exit status $status, message: $(cat /tmp/err)"
elif ! kept_awake; then
  fail "$what" "not kept awake throughout: $(sort -u /tmp/samples | tr '\n' ',')"
elif [ "$(cat "$control")" != auto ] || ls /run/morvane-root 2>/dev/null | grep -q usb-power; then
  fail "$what" "afterwards power/control is $(cat "$control"), records: $(ls /run/morvane-root 2>/dev/null)"
else
  ok "$what"
fi

# 4. Root, stopped by SIGTERM (a background job of a shell without job
# control starts with SIGINT ignored, and morvane leaves it so): put back as
# well.
what="root, stopped"
start_root_run
sleep 2
kill -TERM "$pid"
finish_root_run
if [ $status -ne 143 ]; then
  fail "$what" "exit status $status, message: $(cat /tmp/err)"
elif [ "$(cat "$control")" != auto ] || ls /run/morvane-root 2>/dev/null | grep -q usb-power; then
  fail "$what" "afterwards power/control is $(cat "$control"), records: $(ls /run/morvane-root 2>/dev/null)"
else
  ok "$what"
fi

# 5. Root, killed outright: the keyboard stays awake with a record; the next
# root run puts it back, signals whole, and ends with it back again.
what="root, killed, then run again"
start_root_run
sleep 2
kill -KILL "$pid"
finish_root_run
after_kill="$(cat "$control") $(ls /run/morvane-root 2>/dev/null | grep -c usb-power)"
start_root_run
finish_root_run
if [ "$after_kill" != "on 1" ]; then
  fail "$what" "after the kill power/control and records: $after_kill"
elif [ $status -ne 0 ] || [ -s /tmp/err ]; then
  fail "$what" "second run: exit status $status, message: $(cat /tmp/err)"
elif [ "$(cat "$control")" != auto ] || ls /run/morvane-root 2>/dev/null | grep -q usb-power; then
  fail "$what" "afterwards power/control is $(cat "$control"), records: $(ls /run/morvane-root 2>/dev/null)"
else
  ok "$what"
fi

# 6. Under sway, known by its process alone (as under sudo, which drops
# SWAYSOCK), another program changes Caps Lock midway: the message says that
# on this desktop any key does it. A shell whose name is sway stands in for
# the compositor (no wlroots in its maps: its series unknown, so rewriting).
what="root under sway, Caps Lock changed midway"
(
  printf sway >/proc/self/comm
  while true; do sleep 1; done
) &
fake=$!
sleep 0.5
echo "vm-fixture: $what: the stand-in for sway runs as $(cat "/proc/$fake/comm")"
"$morvane" $arguments 2>/tmp/err &
pid=$!
sleep 2
light=/sys/class/leds/input0::capslock/brightness
if [ "$(cat "$light")" = 0 ]; then echo 1 >"$light"; else echo 0 >"$light"; fi
wait "$pid"
status=$?
kill "$fake"
want_sway="keyboard locks changed by someone else during the signal; the device did not get the configuration. On this desktop (sway) any key pressed changes the lock lights: run morvane again and leave the whole keyboard alone."
if [ $status -ne 1 ] || [ "$(cat /tmp/err)" != "$want_sway" ]; then
  fail "$what" "exit status $status, message: $(cat /tmp/err)"
else
  ok "$what"
fi
sleep 1

[ $failures -eq 0 ] || exit 1
echo "vm-fixture: the USB keyboard checks passed"
exit 0
