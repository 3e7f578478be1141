# The LED class keyboard host and the udev rule system/70-morvane.rules on a
# real Linux kernel, in the virtual machine of scripts/vm-lib.sh. udev runs in
# it (udevadm from Debian's udev package, unpacked here, not installed) with
# the rule as its only rule and a group morvane. ledclass_vm_fixture checks
# what the rule granted to uinput stand-ins of the key device and a keyboard,
# then signals through them as an unprivileged user in the group, without
# it, and as root, also to the key device stand-in alone with --keyboard
# (see testing/ledclass_vm_fixture.cc).
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
vm_prepare

# udevadm, unpacked from Debian's udev package (scripts/vm-lib.sh).
vm_udev

# The initramfs: busybox, morvane, the fixture, udevadm with its libraries,
# the rule, the accounts, and an init that starts udev, runs the fixture and
# hands its status to QEMU.
root=build/vm-leds-root
vm_new_root "$root" ledclass_vm_fixture
cp "$VM_UDEV/udevadm" "$root/bin/udevadm"
mkdir -p "$root/lib/systemd" "$root/lib/udev/rules.d" "$root/etc"
ln -s ../../bin/udevadm "$root/lib/systemd/systemd-udevd"
vm_copy_libraries "$root" "$VM_UDEV/udevadm"
cp system/70-morvane.rules "$root/lib/udev/rules.d/"
# The postinst's replay of the add event for the lock LEDs, word for word,
# taking further arguments (--dry-run --verbose) after it.
{
  echo '#!/bin/sh'
  sed -n '/^[[:space:]]*udevadm trigger/,/scrolllock.*|| true$/p' debian/postinst |
    sed -e '1s/^[[:space:]]*/exec /' -e 's/ || true$/ "$@"/'
} >"$root/bin/replay-lock-leds"
chmod 755 "$root/bin/replay-lock-leds"
grep -q "sysname-match='input\*::scrolllock' \"\$@\"" "$root/bin/replay-lock-leds" ||
  { echo "vm: cannot take the replay from debian/postinst:" >&2; cat "$root/bin/replay-lock-leds" >&2; exit 1; }
printf 'root:x:0:0:root:/:/bin/sh\nuser:x:1000:1000:user:/:/bin/sh\nother:x:1001:1001:other:/:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nmorvane:x:990:user,other\nuser:x:1000:\nother:x:1001:\n' >"$root/etc/group"
vm_init "$root" ledclass_vm_fixture <<'EOF'
mount -t tmpfs tmpfs /run
# As system/morvane-tmpfiles.conf has it made at boot.
mkdir /run/morvane && chgrp morvane /run/morvane && chmod 3775 /run/morvane
if ! /lib/systemd/systemd-udevd --daemon; then
  echo "vm: udev does not start"
else
  echo "vm: udev $(udevadm --version) running after $(cut -d' ' -f1 /proc/uptime) s"
  /bin/ledclass_vm_fixture run /bin/morvane
  status=$?
fi
EOF
vm_boot "$root" vm-leds
