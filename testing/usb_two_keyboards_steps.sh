#!/bin/sh
# The guest's side of scripts/stages/59-vm-usb-keyboards.sh, run by busybox
# sh as the init's steps with the path of morvane: QEMU gives it two USB
# keyboards of the same name, on ports 1 and 2 of the xHCI controller; udevd
# makes their by-path links. It signals the first alone with --keyboard (as
# root, then as a member of the group morvane through the LED class files),
# then runs morvane check while the host types on each keyboard through QMP.
# The host decodes what each keyboard received from its own capture. Prints
# "vm-fixture: ..." lines and exits 0 when every check held.
morvane=$1
# Only the guest's init passes rdinit=/init to its kernel: anywhere else this
# would load modules into the running kernel and start a udevd.
if ! grep -q 'rdinit=/init' /proc/cmdline 2>/dev/null || [ ! -x /bin/ledclass_vm_fixture ]; then
  echo "usb_two_keyboards_steps.sh runs only inside the VM of scripts/stages/59-vm-usb-keyboards.sh" >&2
  exit 2
fi
# shellcheck source=testing/usb_keyboard_vm_lib.sh
. /bin/usb-keyboard-lib
usb_keyboard || exit 1  # loads the modules
# The event device of the keyboard on USB port $1 ("1-1"), once it is there.
event_of() {
  tries=0
  while [ $tries -lt 100 ]; do
    for event in /sys/bus/usb/devices/"$1"/*/*/input/input*/event*; do
      [ -e "$event" ] && { echo "${event##*/}"; return 0; }
    done
    sleep 0.2
    tries=$((tries + 1))
  done
  return 1
}
first=$(event_of 1-1) && second=$(event_of 1-2) || {
  echo "vm-fixture: not two USB keyboards on ports 1-1 and 1-2: $(ls /sys/bus/usb/devices)"
  exit 1
}
if ! /lib/systemd/systemd-udevd --daemon; then
  echo "vm-fixture: udevd does not start"
  exit 1
fi
udevadm trigger --action=add
udevadm settle
# Port 1 of the controller's USB 2 hub, interface 0: in the first's path only.
word="usb-0:1:1.0"
echo "vm-fixture: keyboards $first (port 1-1) and $second (port 1-2); by-path: $(ls /dev/input/by-path | tr '\n' ' ')"

grant_group  # both keyboards' lights

"$morvane" keyboards >/tmp/list 2>&1
echo "vm-fixture: morvane keyboards:"
sed 's/^/vm-fixture:   /' /tmp/list
arguments="4 s 0 n 50 t"

# 1. --keyboard matching the first alone, as root (evdev) and as a member of
# the group (LED class); a quiet second after each lets the host tell runs
# apart.
for who in root user; do
  what="--keyboard $word as $who"
  if [ $who = root ]; then
    # shellcheck disable=SC2086
    "$morvane" --keyboard "$word" $arguments 2>/tmp/err
  else
    su -s /bin/sh user -c "$morvane --keyboard $word $arguments" 2>/tmp/err
  fi
  status=$?
  if [ $status -ne 0 ] || [ -s /tmp/err ]; then
    fail "$what" "exit status $status, message: $(cat /tmp/err)"
  else
    echo "vm-fixture: signalled $who"
    ok "$what"
  fi
  sleep 1
done

# 2. morvane check as root: the host types 'a' on the first keyboard, then
# 'x' on the second (after the first contact: ignored), then 'b' on the first.
what="morvane check, keys from the first keyboard"
"$morvane" check a n 0 n b n 0 n >/tmp/check 2>&1 &
pid=$!
sleep 1.5
echo "vm-fixture: type on kbd1: a"
sleep 2
echo "vm-fixture: type on kbd2: x"
sleep 2
echo "vm-fixture: type on kbd1: b"
waited=0
while kill -0 $pid 2>/dev/null && [ $waited -lt 100 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
kill $pid 2>/dev/null
wait $pid
status=$?
sed 's/^/vm-fixture:   /' /tmp/check
if [ $status -ne 0 ]; then
  fail "$what" "exit status $status"
elif ! grep -q "the key device is the keyboard \"/dev/input/by-path/[^\"]*$word-event-kbd\"" /tmp/check; then
  # Both are "QEMU QEMU USB Keyboard": the first is named by its port.
  fail "$what" "the first USB keyboard is not named by its port"
else
  ok "$what"
fi

# After the check no grab remains: a reader of the first keyboard's event
# device sees its keys again.
what="no grab after the check"
timeout 4 cat "/dev/input/$first" >/tmp/after &
reader=$!
sleep 0.5
echo "vm-fixture: type on kbd1: c"
wait $reader
if [ -s /tmp/after ]; then ok "$what"; else fail "$what" "a reader of $first saw no key"; fi

[ $failures -eq 0 ] || exit 1
echo "vm-fixture: the two USB keyboards' checks passed"
exit 0
