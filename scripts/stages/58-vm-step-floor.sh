# The smallest step time a USB keyboard carries exactly, measured in the
# virtual machine of scripts/vm-lib.sh: QEMU's emulated USB keyboard on xHCI
# (the PS/2 keyboard switched off), the guest kernel's own usbhid driving it.
# The guest (testing/usb_step_floor_steps.sh) signals one message of 19 and
# one of 101 bytes at each step time through the keyboard host morvane opens
# there, with the benchmark tool morvane-ledbench, which takes any step time;
# QEMU writes every USB transfer of the keyboard to a capture file, and
# testing/usb_led_capture.py decodes what the keyboard itself received. The
# stage fails when the smallest step time from which both forms arrived
# exactly is above the floor morvane enforces (kSmallestLedStepMs,
# ledlink/led_message.h). MORVANE_FLOOR_STEPS: the step times to try.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
need_packages python3
vm_prepare
cmake --preset linux-static -DMORVANE_BENCHMARKS=ON >/dev/null
cmake --build build/linux-static -j "$(jobs)" --target morvane-ledbench

root=build/vm-floor-root
vm_usb_root "$root" ledclass_vm_fixture
strip -o "$root/bin/morvane-ledbench" build/linux-static/bench/morvane-ledbench
cp testing/usb_step_floor_steps.sh "$root/bin/usb-step-floor-steps"
chmod 755 "$root/bin/usb-step-floor-steps"
steps=${MORVANE_FLOOR_STEPS:-1 2 3 4 5 6 8 10}
vm_init "$root" ledclass_vm_fixture <<EOF
if /bin/usb-step-floor-steps /bin/morvane-ledbench $steps; then
  echo "vm-fixture: all checks passed"
  status=0
fi
EOF

capture=build/vm-floor-usb.pcap
rm -f "$capture"
VM_QEMU_ARGS="-machine pc,i8042=off -device qemu-xhci,id=xhci -device usb-kbd,bus=xhci.0,pcap=$capture" \
  vm_boot "$root" vm-floor
floor=$(sed -n 's/^inline constexpr int32_t kSmallestLedStepMs = \([0-9]*\);.*/\1/p' ledlink/led_message.h)
python3 testing/usb_led_capture.py "$capture" --runs build/vm-floor.log --floor-ms "${floor:-0}"
