# Two of QEMU's emulated USB keyboards on xHCI (ports 1 and 2, the PS/2
# keyboard switched off), both named "QEMU QEMU USB Keyboard", in the virtual
# machine of scripts/vm-lib.sh with udevd making their by-path links. The
# guest (testing/usb_two_keyboards_steps.sh) signals the first alone with
# --keyboard and its by-path word, as root and as a member of the group
# morvane; QEMU writes each keyboard's USB transfers to a capture of its own,
# and testing/usb_led_capture.py decodes them: the first received exactly the
# message twice, the second no LED report while morvane ran. Then morvane
# check as root while testing/monitor_typist.py types over QMP on one chosen
# keyboard at a time: status 0, the USB keyboard named, the second keyboard's
# key after the first contact ignored, and no grab left after the check.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
need_packages python3
vm_prepare

root=build/vm-usbkbd-root
vm_usb_root "$root" ledclass_vm_fixture
mkdir -p "$root/etc"
printf 'root:x:0:0:root:/:/bin/sh\nuser:x:1000:1000:user:/:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nmorvane:x:990:user\nuser:x:1000:\n' >"$root/etc/group"
cp testing/usb_two_keyboards_steps.sh "$root/bin/usb-two-keyboards-steps"
chmod 755 "$root/bin/usb-two-keyboards-steps"
# udevd with the rules that make /dev/input/by-path.
vm_udev
cp "$VM_UDEV/udevadm" "$root/bin/udevadm"
mkdir -p "$root/lib/systemd" "$root/lib/udev/rules.d"
ln -s ../../bin/udevadm "$root/lib/systemd/systemd-udevd"
for rule in 50-udev-default.rules 60-input-id.rules 60-persistent-input.rules; do
  cp "$VM_UDEV/rules.d/$rule" "$root/lib/udev/rules.d/"
done
vm_copy_libraries "$root" "$VM_UDEV/udevadm"

vm_init "$root" ledclass_vm_fixture <<'EOF2'
if /bin/usb-two-keyboards-steps /bin/morvane; then
  echo "vm-fixture: all checks passed"
  status=0
fi
EOF2

first=build/vm-usbkbd-1.pcap
second=build/vm-usbkbd-2.pcap
qmp=build/vm-usbkbd.qmp
rm -f "$first" "$second" "$qmp" build/vm-usbkbd.log
# QMP's input-send-event reaches the input devices of one display; each
# keyboard is bound to a display of its own (two bochs-display cards the
# guest has no driver for), so each can be typed on alone.
python3 testing/monitor_typist.py build/vm-usbkbd.log /dev/null --qmp "$qmp" --pid $$ &
typist=$!
set +e
VM_QEMU_ARGS="-machine pc,i8042=off -vga none -device bochs-display,id=kbd1 -device bochs-display,id=kbd2 \
  -device qemu-xhci,id=xhci -device usb-kbd,display=kbd1,bus=xhci.0,port=1,pcap=$first \
  -device usb-kbd,display=kbd2,bus=xhci.0,port=2,pcap=$second \
  -qmp unix:$qmp,server=on,wait=off" vm_boot "$root" vm-usbkbd
booted=$?
set -e
kill "$typist" 2>/dev/null || true
wait "$typist" 2>/dev/null || true
[ $booted -eq 0 ] || exit 1
# The first keyboard: the message of "4 s 0 n 50 t" whole, from the root and
# the group member's runs; the second: no LED report while they ran.
python3 testing/usb_led_capture.py "$first" --step-ms 50 --messages 2 \
  --expect 40:0a:02:04:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00 --untouched "$second"
