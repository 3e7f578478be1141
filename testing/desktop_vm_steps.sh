#!/bin/sh
# The guest's side of the compositor checks of scripts/stages/57-vm-desktop.sh,
# run by busybox sh after testing/usb_keyboard_vm_steps.sh with the path of
# morvane: loads the display's modules, starts udevd (libinput finds its
# keyboards through it), and runs morvane as root under weston 10 on the
# virtio-gpu display. Prints "vm-fixture: ..." lines and exits 0 when every
# check held.
morvane=$1
export PATH=/bin:/usr/bin:/usr/sbin
failures=0
fail() {
  echo "vm-fixture: $1: FAILED: $2"
  failures=$((failures + 1))
}
ok() { echo "vm-fixture: $1: ok"; }
# Judges the run $1 that ended with status $2: it must end with status $3
# (default 0) and leave /tmp/err (its standard error) exactly $4, or empty
# when $4 is not given.
expect_run() {
  if [ "$2" -ne "${3:-0}" ] ||
    { [ $# -lt 4 ] && [ -s /tmp/err ]; } ||
    { [ $# -ge 4 ] && [ "$(cat /tmp/err)" != "$4" ]; }; then
    fail "$1" "exit status $2, message: $(cat /tmp/err)"
  else
    ok "$1"
  fi
}
uptime() { cut -d' ' -f1 /proc/uptime; }

for module in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_dma_buf drm drm_kms_helper drm_shmem_helper virtio-gpu; do
  insmod "/lib/modules/$module.ko" || echo "vm-fixture: cannot load $module"
done
# The USB keyboard's, unless the other steps loaded them.
if ! [ -d /sys/module/usbhid ]; then
  for module in usb-common usbcore xhci-hcd xhci-pci hid usbhid hid-generic; do
    insmod "/lib/modules/$module.ko" || echo "vm-fixture: cannot load $module"
  done
fi
tries=0
while ! { [ -e /dev/dri/card0 ] && [ -e /dev/input/event0 ]; } && [ $tries -lt 50 ]; do
  sleep 0.2
  tries=$((tries + 1))
done
[ -e /dev/dri/card0 ] || { echo "vm-fixture: no /dev/dri/card0"; exit 1; }
[ -e /dev/input/event0 ] || { echo "vm-fixture: no keyboard"; exit 1; }

# The keyboard stays awake from here on: sleeping keyboards were the other
# steps' business.
for device in /sys/bus/usb/devices/*; do
  [ "$(cat "$device/product" 2>/dev/null)" = "QEMU USB Keyboard" ] && echo on >"$device/power/control"
done

# wlroots hands its clients the keymap in a POSIX shared memory file; without
# one sway has a keyboard without a keymap, which ignores every key.
mkdir -p /dev/shm
mount -t tmpfs -o mode=1777 shm /dev/shm
if ! /lib/systemd/systemd-udevd --daemon; then
  echo "vm-fixture: udevd does not start"
  exit 1
fi
udevadm trigger --action=add
udevadm settle
echo "vm-fixture: udev running, the keyboard's properties: $(udevadm info /dev/input/event0 | grep -o 'ID_INPUT_KEYBOARD=1') at $(uptime) s"

arguments="4 s 0 n 50 t"

# Waits up to $1 tenths of a second for the file $2 while the process $3 runs.
wait_file() {
  waited=0
  while ! [ -e "$2" ] && [ $waited -lt "$1" ] && kill -0 "$3" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ -e "$2" ]
}

# weston 10 as root on VT 2 (its direct launcher), pixman on the DRM display.
start_weston() {
  export XDG_RUNTIME_DIR=/run/root-runtime
  rm -rf "$XDG_RUNTIME_DIR"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  /usr/bin/weston --backend=drm-backend.so --use-pixman --tty=2 --shell=kiosk-shell.so --no-config --socket=wayland-1 \
    --log=/tmp/weston.log &
  compositor=$!
  if ! wait_file 300 "$XDG_RUNTIME_DIR/wayland-1" "$compositor" || ! kill -0 $compositor 2>/dev/null; then
    echo "vm-fixture: weston did not start; its log:"
    sed 's/^/vm-fixture:   /' /tmp/weston.log
    return 1
  fi
  # libinput reports the keyboard once it has it.
  waited=0
  while ! grep -q 'device is a keyboard' /tmp/weston.log && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if ! grep -q 'device is a keyboard' /tmp/weston.log; then
    echo "vm-fixture: weston has no keyboard; its log:"
    sed 's/^/vm-fixture:   /' /tmp/weston.log
    return 1
  fi
  echo "vm-fixture: weston runs at $(uptime) s, libinput has the keyboard"
  sleep 1
}
stop_compositor() {
  kill "$compositor"
  wait "$compositor"
  sleep 1
}

# 1. weston, nobody touches the keyboard: exact.
what="root under weston, undisturbed"
if start_weston; then
  started=$(uptime)
  # shellcheck disable=SC2086
  "$morvane" $arguments 2>/tmp/err
  status=$?
  echo "vm-fixture: $what: ran from $started s to $(uptime) s of uptime"
  expect_run "$what" $status
  stop_compositor
else
  fail "$what" "no compositor"
fi

# Follows the keyboard's events while letters are typed. Sets keys.
start_key_watch() {
  : >/tmp/keys
  cat /dev/input/event0 >/tmp/keys &
  keys=$!
}
key_events() { od -An -tu2 -w24 -v /tmp/keys | awk '$9 == 1' | wc -l; }
# Asks the host for five letters while morvane (pid $1) runs and waits
# until the keyboard has sent their ten presses and releases (EV_KEY; the
# LED events of the signal come by the same device). With $2 "outlived",
# fails unless morvane still runs then.
type_midway() {
  sleep 2
  kill -0 "$1" 2>/dev/null || { echo "vm-fixture: morvane ended before the letters"; return 1; }
  echo "vm-fixture: type hello"
  waited=0
  while [ "$(key_events)" -lt 10 ] && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  typed=$(key_events)
  kill "$keys"
  wait "$keys" 2>/dev/null
  [ "$typed" -ge 10 ] || { echo "vm-fixture: only $typed key events arrived"; return 1; }
  if [ "$2" = outlived ] && ! kill -0 "$1" 2>/dev/null; then
    echo "vm-fixture: morvane ended before the letters arrived"
    return 1
  fi
}

# 2. weston, letters typed midway: weston writes the lights only when its
# own locks change, so the signal goes through, exact.
what="root under weston, letters typed midway"
if start_weston; then
  start_key_watch
  # shellcheck disable=SC2086
  "$morvane" $arguments 2>/tmp/err &
  pid=$!
  if ! type_midway "$pid" outlived; then
    wait "$pid"
    fail "$what" "the letters did not arrive in time"
  else
    wait "$pid"
    expect_run "$what" $?
  fi
  stop_compositor
else
  fail "$what" "no compositor"
fi

# Whether a compositor listens in the runtime folder $1 (sway picks the name).
has_socket() {
  for socket in "$1"/wayland-[0-9]; do [ -S "$socket" ] && return 0; done
  return 1
}

# sway 1.7 as the user, its seat from seatd (root), pixman on the display.
start_sway() {
  rm -f /run/seatd.sock
  /usr/sbin/seatd -u user -g user 2>/tmp/seatd.log &
  seat=$!
  if ! wait_file 50 /run/seatd.sock "$seat"; then
    echo "vm-fixture: seatd did not start: $(cat /tmp/seatd.log)"
    return 1
  fi
  runtime=/run/user-runtime
  rm -rf "$runtime"
  mkdir -m 700 "$runtime"
  chown user:user "$runtime"
  : >/tmp/sway.conf
  su -s /bin/sh user -c "HOME=/tmp XDG_RUNTIME_DIR=$runtime LIBSEAT_BACKEND=seatd WLR_RENDERER=pixman exec /usr/bin/sway -c /tmp/sway.conf" >/tmp/sway.log 2>&1 &
  compositor=$!
  waited=0
  while ! has_socket "$runtime" && [ $waited -lt 300 ] && kill -0 "$compositor" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if ! has_socket "$runtime" || ! pidof sway >/dev/null; then
    echo "vm-fixture: sway did not start; its log:"
    tail -n 30 /tmp/sway.log | sed 's/^/vm-fixture:   /'
    sed 's/^/vm-fixture:   seatd: /' /tmp/seatd.log
    kill "$seat"
    return 1
  fi
  sleep 2
  echo "vm-fixture: sway runs at $(uptime) s"
}
stop_sway() {
  kill "$(pidof sway)"
  wait "$compositor"
  kill "$seat"
  wait "$seat"
  sleep 1
}

# sway runs as the user, and root's runs come from the user's session as
# sudo starts them: morvane looks only at the processes of the person who
# asked (SUDO_UID), so another user's compositor never changes its note.
as_sudo_from_user="SUDO_UID=1000"

# 3. sway, nobody touches the keyboard: exact.
what="root under sway, undisturbed"
if start_sway; then
  # shellcheck disable=SC2086
  env $as_sudo_from_user "$morvane" $arguments 2>/tmp/err
  expect_run "$what" $?
  stop_sway
else
  fail "$what" "no compositor"
fi

# 4. sway, letters typed midway: sway writes its whole lock state after
# every key, the lights change under the signal, and the message says that
# on this desktop any key does it.
what="root under sway, letters typed midway"
want_sway="keyboard locks changed by someone else during the signal; the device did not get the configuration. On this desktop (sway) any key pressed changes the lock lights: run morvane again and leave the whole keyboard alone."
if start_sway; then
  start_key_watch
  # shellcheck disable=SC2086
  env $as_sudo_from_user "$morvane" $arguments 2>/tmp/err &
  pid=$!
  if ! type_midway "$pid"; then
    wait "$pid"
    fail "$what" "the letters did not arrive in time"
  else
    wait "$pid"
    expect_run "$what" $? 1 "$want_sway"
  fi
  stop_sway
else
  fail "$what" "no compositor"
fi

[ $failures -eq 0 ] || exit 1
echo "vm-fixture: the compositor checks passed"
exit 0
