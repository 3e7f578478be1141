# The LED class keyboard host and the udev rule system/70-morvane.rules on a
# real Linux kernel, in the virtual machine of scripts/vm-lib.sh. udev runs in
# it (udevadm from Debian's udev package, unpacked here, not installed) with
# the rule as its only rule and a group morvane. ledclass_vm_fixture checks
# what the rule granted to uinput stand-ins of the key device and a keyboard,
# then signals through them as an unprivileged user in the group, without
# it, and as root (see testing/ledclass_vm_fixture.cc).
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../vm-lib.sh"
cd "$MORVANE_ROOT"
vm_prepare

# udevadm, kept per version under build/vm-cache. The shared libraries it
# links come from the packages udev depends on, installed here.
udev_version=$(apt-cache policy udev | awk '/Candidate:/ {print $2}')
[ -n "$udev_version" ] && [ "$udev_version" != "(none)" ] || { apt-get update -qq; udev_version=$(apt-cache policy udev | awk '/Candidate:/ {print $2}'); }
# shellcheck disable=SC2046
need_packages $(apt-cache depends udev | awk '/Depends: lib/ {print $2}')
udev_cache="build/vm-cache/udev_${udev_version}"
if [ ! -f "$udev_cache/udevadm" ]; then
  echo "vm: unpacking udev $udev_version"
  work=$(mktemp -d)
  (cd "$work" && apt-get download -q "udev=$udev_version" 2>&1 | grep -v 'unsandboxed' || true)
  dpkg-deb -x "$(ls "$work"/*.deb)" "$work/root"
  mkdir -p "$udev_cache"
  cp "$work/root/bin/udevadm" "$udev_cache/udevadm.new"
  mv "$udev_cache/udevadm.new" "$udev_cache/udevadm"
  rm -rf "$work"
fi

# The initramfs: busybox, morvane, the fixture, udevadm with its libraries,
# the rule, the accounts, and an init that starts udev, runs the fixture and
# hands its status to QEMU.
root=build/vm-leds-root
vm_new_root "$root" ledclass_vm_fixture
cp "$udev_cache/udevadm" "$root/bin/udevadm"
mkdir -p "$root/lib/systemd" "$root/lib/udev/rules.d" "$root/etc"
ln -s ../../bin/udevadm "$root/lib/systemd/systemd-udevd"
for library in $(ldd "$udev_cache/udevadm" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'); do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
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
