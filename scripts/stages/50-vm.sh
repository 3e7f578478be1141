# The evdev keyboard host on a real Linux kernel. The machines this suite runs
# on often have no input subsystem, so this boots Debian's generic kernel
# under QEMU (software emulation; scripts/vm-lib.sh) with an initramfs holding
# busybox, the statically linked morvane and evdev_vm_fixture, which signals
# through uinput stand-ins of the key device and a keyboard and checks what
# they receive, whole signals and signals cut short by a Caps Lock press on
# the keyboard, another program's indicator write or SIGINT, and morvane check
# reading a stand-in key device's keys through its grabbed event device (see
# testing/evdev_vm_fixture.cc). QEMU's exit status carries the guest's
# verdict; anything else, a failed boot included, fails the stage.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
vm_prepare

# The initramfs: busybox, the two programs, the modules and an init that runs
# the fixture and hands its status to QEMU.
root=build/vm-root
vm_new_root "$root" evdev_vm_fixture
vm_init "$root" evdev_vm_fixture <<'EOF'
/bin/evdev_vm_fixture run /bin/morvane
status=$?
EOF
vm_boot "$root" vm
