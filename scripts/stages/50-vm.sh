# The evdev keyboard host on a real Linux kernel. The machines this suite runs
# on often have no input subsystem, so this boots Debian's generic kernel
# under QEMU (software emulation; scripts/vm-lib.sh) with an initramfs holding
# busybox, the statically linked morvane and evdev_vm_fixture, which signals
# through uinput stand-ins of the key device and a keyboard and checks what
# they receive, whole signals and signals cut short by a Caps Lock press on
# the keyboard, another program's indicator write or SIGINT (see
# testing/evdev_vm_fixture.cc). QEMU's exit status carries the guest's
# verdict; anything else, a failed boot included, fails the stage.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
need_build_packages
need_packages libevdev-dev pkg-config qemu-system-x86 busybox-static cpio xz-utils

cmake --preset linux-static >/dev/null
cmake --build --preset linux-static -j "$(jobs)"
vm_kernel

# The initramfs: busybox, the two programs, the modules and an init that runs
# the fixture and hands its status to QEMU.
root=build/vm-root
vm_new_root "$root"
strip -o "$root/bin/morvane" build/linux-static/morvane
strip -o "$root/bin/evdev_vm_fixture" build/linux-static/testing/evdev_vm_fixture
cat >"$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
echo
echo "vm: kernel $(uname -r) up after $(cut -d' ' -f1 /proc/uptime) s"
if insmod /lib/modules/evdev.ko && insmod /lib/modules/uinput.ko; then
  /bin/evdev_vm_fixture run /bin/morvane
  status=$?
else
  echo "vm: cannot load the input modules"
  status=1
fi
echo "vm: fixture status $status after $(cut -d' ' -f1 /proc/uptime) s"
/bin/evdev_vm_fixture exit "$status"
poweroff -f
EOF
chmod 755 "$root/init"
vm_boot "$root" vm
