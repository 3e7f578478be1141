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
# message that on this desktop any key does it. The compositors themselves
# (weston, sway with libinput owning the keyboard) are not part of it yet.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
need_packages python3
vm_prepare

# The USB modules, unpacked once per kernel package next to its kernel.
usb_modules="usb-common usbcore xhci-hcd xhci-pci hid usbhid hid-generic"
usb_cache="$VM_CACHE-usb"
if [ ! -f "$usb_cache/hid-generic.ko" ]; then
  echo "vm: unpacking the USB modules of $VM_PACKAGE $VM_VERSION"
  work=$(mktemp -d)
  (cd "$work" && apt-get download -q "$VM_PACKAGE" 2>&1 | grep -v 'unsandboxed' || true)
  dpkg-deb -x "$(ls "$work"/*.deb)" "$work/root"
  rm -rf "$usb_cache.new"
  mkdir -p "$usb_cache.new"
  for module in $usb_modules; do
    found=$(find "$work"/root/lib/modules -name "$module.ko*" | head -1)
    case "$found" in
      *.ko) cp "$found" "$usb_cache.new/$module.ko" ;;
      *.ko.xz) xz -dc "$found" >"$usb_cache.new/$module.ko" ;;
      *) echo "vm: no module $module in $VM_PACKAGE" >&2; rm -rf "$work"; exit 1 ;;
    esac
  done
  rm -rf "$usb_cache"
  mv "$usb_cache.new" "$usb_cache"
  rm -rf "$work"
fi

root=build/vm-desktop-root
vm_new_root "$root" ledclass_vm_fixture
for module in $usb_modules; do cp "$usb_cache/$module.ko" "$root/lib/modules/"; done
mkdir -p "$root/etc"
printf 'root:x:0:0:root:/:/bin/sh\nuser:x:1000:1000:user:/:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nmorvane:x:990:user\nuser:x:1000:\n' >"$root/etc/group"
cp testing/usb_keyboard_vm_steps.sh "$root/bin/usb-keyboard-steps"
chmod 755 "$root/bin/usb-keyboard-steps"
vm_init "$root" ledclass_vm_fixture <<'EOF'
/bin/usb-keyboard-steps /bin/morvane
status=$?
EOF

capture=build/vm-desktop-usb.pcap
rm -f "$capture"
VM_QEMU_ARGS="-machine pc,i8042=off -device qemu-xhci,id=xhci -device usb-kbd,bus=xhci.0,pcap=$capture" \
  vm_boot "$root" vm-desktop
# What the USB keyboard received: two whole signals of "4 s 0 n" at 50 ms
# steps (the root runs), and nothing complete from the others.
python3 testing/usb_led_capture.py "$capture" --step-ms 50 --messages 2 \
  --expect 40:0a:02:04:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00
