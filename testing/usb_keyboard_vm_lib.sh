# shellcheck shell=sh
# What the guest steps on QEMU's emulated USB keyboard share (busybox sh,
# sourced as /bin/usb-keyboard-lib): usb_keyboard loads the USB modules,
# waits for the keyboard and its lights, and sets usb to its folder under
# /sys/bus/usb/devices; it returns 1, having said why, when there is none.
# grant_group mounts /run and makes /run/morvane and every keyboard's lock
# lights the group morvane's, as the udev rule and the package do. fail and
# ok report one check; failures counts the failed ones.
failures=0
fail() {
  echo "vm-fixture: $1: FAILED: $2"
  failures=$((failures + 1))
}
ok() { echo "vm-fixture: $1: ok"; }

usb_keyboard() {
  for module in usb-common usbcore xhci-hcd xhci-pci hid usbhid hid-generic; do
    insmod "/lib/modules/$module.ko" || echo "vm-fixture: cannot load $module"
  done
  usb=
  tries=0
  while [ -z "$usb" ] && [ $tries -lt 100 ]; do
    for device in /sys/bus/usb/devices/*; do
      [ "$(cat "$device/product" 2>/dev/null)" = "QEMU USB Keyboard" ] && usb=$device
    done
    [ -n "$usb" ] || sleep 0.2
    tries=$((tries + 1))
  done
  if [ -z "$usb" ]; then
    echo "vm-fixture: no QEMU USB Keyboard under /sys/bus/usb/devices"
    return 1
  fi
  tries=0
  while ! [ -e /sys/class/leds/input0::capslock ] && [ $tries -lt 50 ]; do
    sleep 0.2
    tries=$((tries + 1))
  done
}

grant_group() {
  mount -t tmpfs tmpfs /run
  mkdir /run/morvane && chgrp morvane /run/morvane && chmod 3775 /run/morvane
  for light in /sys/class/leds/input*::capslock /sys/class/leds/input*::numlock /sys/class/leds/input*::scrolllock; do
    chgrp morvane "$light/brightness" "$light/trigger" && chmod 664 "$light/brightness" "$light/trigger"
  done
}
