#!/bin/sh
# The guest's side of scripts/stages/58-vm-step-floor.sh, run by busybox sh
# as the init's steps with the path of morvane-ledbench: loads the USB
# modules, finds QEMU's USB keyboard, keeps it awake, and signals one
# message of each form (19 and 101 bytes) at each step time to measure,
# through the keyboard host morvane itself opens here, as root. The host
# decodes what the keyboard received from QEMU's capture of its transfers.
# Prints "vm-floor: ..." lines (one per run, in order, with the bytes sent)
# and exits 0 when every run went out.
ledbench=$1
shift
# Only the guest's init passes rdinit=/init to its kernel: anywhere else this
# would load modules into the running kernel and write its USB power files.
if ! grep -q 'rdinit=/init' /proc/cmdline 2>/dev/null || [ ! -x /bin/ledclass_vm_fixture ]; then
  echo "usb_step_floor_steps.sh runs only inside the VM of scripts/stages/58-vm-step-floor.sh" >&2
  exit 2
fi
failures=0

# shellcheck source=testing/usb_keyboard_vm_lib.sh
. /bin/usb-keyboard-lib
usb_keyboard || exit 1  # sets usb
# Awake for the whole measurement: a sleeping keyboard is another question.
echo on >"$usb/power/control"
mount -t tmpfs tmpfs /run
mkdir -p /run/morvane

for bytes in 19 101; do
  for step in "$@"; do
    # The decoder tells runs apart by the quiet between them.
    sleep 1.5
    if figures=$("$ledbench" --bytes "$bytes" --step "$step" 2>/tmp/ledbench.err); then
      echo "vm-floor: run bytes=$bytes step=$step $(sed -n 's/^morvane-ledbench: message /message=/p' /tmp/ledbench.err)"
    else
      echo "vm-floor: run bytes=$bytes step=$step FAILED: $(cat /tmp/ledbench.err) $figures"
      failures=$((failures + 1))
    fi
  done
done
[ $failures -eq 0 ]
