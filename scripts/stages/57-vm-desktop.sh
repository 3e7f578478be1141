# The keyboard-LED road on a real USB keyboard, in the virtual machine of
# scripts/vm-lib.sh: QEMU's emulated USB keyboard on xHCI (the PS/2 keyboard
# switched off, so that the USB keyboard is the only one), with the kernel's
# USB modules from the same Debian kernel package. QEMU writes every USB
# transfer of the keyboard to a capture file (usb-kbd's pcap), so the host
# sees the LED reports the keyboard itself received, not what the guest's
# input layer reads back; testing/usb_led_capture.py decodes them.
#
# It checks USB autosuspend (the keyboard marked for it, as udev's hardware
# database marks this one): a group member's run ends with status 1 and "a
# keyboard slept during the signal; ..." naming the command that keeps it
# awake; a root run keeps it awake, puts power/control back, and the keyboard
# receives exactly the message with every symbol held; a stop puts it back
# too; a run killed outright leaves a record from which the next root run
# puts it back. And under a process named sway (a stand-in: its name is all
# the detection reads without SWAYSOCK), a light changed midway gets the
# message that on this desktop any key does it.
#
# Then the real compositors on a virtio-gpu display, with udev and libinput
# owning the keyboard (testing/desktop_vm_steps.sh): weston 10 (root, on a
# VT, pixman) and sway 1.7 (a user, through seatd, pixman). Their binaries,
# the libraries ldd names, weston's modules, the xkb data and udevd with the
# rules libinput relies on are copied from this machine's packages into the
# initramfs. The host types letters mid-signal through QEMU's monitor
# (sendkey) when the guest asks for them on its console.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
need_packages python3 weston sway seatd xkb-data libinput-bin fonts-dejavu-core
vm_prepare

# The USB modules, unpacked once per kernel package next to its kernel.
usb_modules="usb-common usbcore xhci-hcd xhci-pci hid usbhid hid-generic"
# The display's, in the order they load.
gpu_modules="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_dma_buf drm drm_kms_helper drm_shmem_helper virtio-gpu"
usb_cache="$VM_CACHE-usb"
# shellcheck disable=SC2086
vm_modules "$usb_cache" $usb_modules $gpu_modules

root=build/vm-desktop-root
vm_new_root "$root" ledclass_vm_fixture
for module in $usb_modules $gpu_modules; do cp "$usb_cache/$module.ko" "$root/lib/modules/"; done
mkdir -p "$root/etc"
printf 'root:x:0:0:root:/:/bin/sh\nuser:x:1000:1000:user:/:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nmorvane:x:990:user\nuser:x:1000:\n' >"$root/etc/group"
cp testing/usb_keyboard_vm_steps.sh "$root/bin/usb-keyboard-steps"
cp testing/usb_keyboard_vm_lib.sh "$root/bin/usb-keyboard-lib"
cp testing/desktop_vm_steps.sh "$root/bin/desktop-steps"
chmod 755 "$root/bin/usb-keyboard-steps" "$root/bin/desktop-steps"

# udevd and the rules that give libinput its keyboards and the compositors
# their card (udev is not installed here: unpacked, kept per version).
vm_udev
udev_rules="50-udev-default.rules 60-input-id.rules 60-drm.rules 60-persistent-input.rules"
cp "$VM_UDEV/udevadm" "$root/bin/udevadm"
mkdir -p "$root/lib/systemd" "$root/lib/udev/rules.d"
ln -s ../../bin/udevadm "$root/lib/systemd/systemd-udevd"
for rule in $udev_rules; do cp "$VM_UDEV/rules.d/$rule" "$root/lib/udev/rules.d/"; done

# The compositors, seatd, their modules and data, and every library they link.
libdir=/usr/lib/x86_64-linux-gnu
modules="$libdir/libweston-10/drm-backend.so $libdir/weston/kiosk-shell.so"
for file in /usr/bin/weston /usr/bin/sway /usr/sbin/seatd $modules; do
  mkdir -p "$root$(dirname "$file")"
  cp -L "$file" "$root$file"
done
# shellcheck disable=SC2086
vm_copy_libraries "$root" /usr/bin/weston /usr/bin/sway /usr/sbin/seatd "$VM_UDEV/udevadm" $modules
mkdir -p "$root/usr/share/X11" "$root/usr/share/libinput"
cp -r /usr/share/X11/xkb "$root/usr/share/X11/"
cp -r /usr/share/libinput/. "$root/usr/share/libinput/"
# One font for sway's titles.
mkdir -p "$root/usr/share/fonts/truetype/dejavu"
cp -r /etc/fonts "$root/etc/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/usr/share/fonts/truetype/dejavu/"

vm_init "$root" ledclass_vm_fixture <<'EOF'
if /bin/usb-keyboard-steps /bin/morvane && /bin/desktop-steps /bin/morvane; then
  echo "vm-fixture: all checks passed"
  status=0
fi
EOF

capture=build/vm-desktop-usb.pcap
monitor=build/vm-desktop.monitor
rm -f "$capture" "$monitor" build/vm-desktop.log
# The letters typed mid-signal come from QEMU's monitor, on the guest's word.
python3 testing/monitor_typist.py build/vm-desktop.log "$monitor" --pid $$ &
typist=$!
set +e
VM_MEMORY=768M VM_QEMU_ARGS="-machine pc,i8042=off -device qemu-xhci,id=xhci -device usb-kbd,bus=xhci.0,pcap=$capture -device virtio-gpu-pci -monitor unix:$monitor,server=on,wait=off" \
  vm_boot "$root" vm-desktop
booted=$?
set -e
kill "$typist" 2>/dev/null || true
wait "$typist" 2>/dev/null || true
[ $booted -eq 0 ] || exit 1
# What the USB keyboard received: whole signals of "4 s 0 n" at 50 ms steps
# from the two whole root runs of the USB keyboard steps, weston undisturbed,
# weston with letters typed, and sway undisturbed; nothing complete from the
# others (sway's run with letters typed included).
python3 testing/usb_led_capture.py "$capture" --step-ms 50 --messages 5 \
  --expect 40:0a:02:04:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00
