# The evdev keyboard host on a real Linux kernel. The machines this suite runs
# on often have no input subsystem, so this boots Debian's generic kernel
# under QEMU (software emulation) with an initramfs holding busybox, the
# statically linked morvane and evdev_vm_fixture, which signals through
# uinput stand-ins of the key device and a keyboard and checks what they
# receive, whole signals and signals cut short by a Caps Lock press on the
# keyboard, another program's indicator write or SIGINT (see
# testing/evdev_vm_fixture.cc). QEMU's exit status carries the
# guest's verdict; anything else, a failed boot included, fails the stage.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
need_build_packages
need_packages libevdev-dev pkg-config qemu-system-x86 busybox-static cpio xz-utils

cmake --preset linux-static >/dev/null
cmake --build --preset linux-static -j "$(jobs)"

# The kernel and its evdev and uinput modules, unpacked from the package that
# linux-image-amd64 points at (not the cloud kernel: it has no uinput) and
# kept per package version under build/vm-cache.
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'
}
package=$(kernel_package)
if [ -z "$package" ]; then
  apt-get update -qq
  package=$(kernel_package)
fi
[ -n "$package" ] || { echo "vm: no linux-image-amd64 package in the archive" >&2; exit 1; }
version=$(apt-cache policy "$package" | awk '/Candidate:/ {print $2}')
cache="build/vm-cache/${package}_${version}"

# Writes the ELF kernel inside a bzImage to $2; fails when none is found.
extract_vmlinux() {
  local offset
  for offset in $(LC_ALL=C grep -abo $'\xfd''7zXZ' "$1" | cut -d: -f1); do
    tail -c "+$((offset + 1))" "$1" | xz -dc >"$2" 2>/dev/null || true
    [ "$(head -c 4 "$2" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && return 0
  done
  rm -f "$2"
  return 1
}

if [ ! -f "$cache/kernel" ]; then
  echo "vm: unpacking $package $version"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get download -q "$package" 2>&1 | grep -v 'unsandboxed' || true)
  deb=$(ls "$work"/*.deb)
  dpkg-deb -x "$deb" "$work/root"
  rm -rf "$cache.new"
  mkdir -p "$cache.new"
  for module in drivers/input/evdev drivers/input/misc/uinput; do
    found=$(ls "$work"/root/lib/modules/*/kernel/$module.ko* | head -1)
    name=$(basename "$module").ko
    case "$found" in
      *.ko) cp "$found" "$cache.new/$name" ;;
      *.ko.xz) xz -dc "$found" >"$cache.new/$name" ;;
      *) echo "vm: cannot unpack module $found" >&2; exit 1 ;;
    esac
  done
  bzimage=$(ls "$work"/root/boot/vmlinuz-*)
  # The compressed kernel would spend seconds unpacking itself under emulation.
  if ! extract_vmlinux "$bzimage" "$cache.new/kernel"; then
    echo "vm: no ELF kernel found inside $(basename "$bzimage"); booting the bzImage"
    cp "$bzimage" "$cache.new/kernel"
  fi
  rm -rf "$cache"
  mv "$cache.new" "$cache"
  rm -rf "$work"
  trap - EXIT
fi

# The initramfs: busybox, the two programs, the modules and an init that runs
# the fixture and hands its status to QEMU.
root=build/vm-root
rm -rf "$root"
mkdir -p "$root/bin" "$root/lib/modules" "$root/dev" "$root/proc" "$root/sys" "$root/tmp"
cp /bin/busybox "$root/bin/busybox"
strip -o "$root/bin/morvane" build/linux-static/morvane
strip -o "$root/bin/evdev_vm_fixture" build/linux-static/testing/evdev_vm_fixture
cp "$cache/evdev.ko" "$cache/uinput.ko" "$root/lib/modules/"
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
(cd "$root" && find . | cpio -o -H newc --quiet) >build/vm-initramfs.cpio

# isa-debug-exit ends QEMU with status 2 * code + 1: 1 when every check
# passed. A guest that powers off, panics or reboots ends it with 0.
log=build/vm.log
echo "vm: booting $package $version under QEMU (TCG)"
start=$(date +%s%N)
set +e
timeout 240 qemu-system-x86_64 -accel tcg -m 256M -nographic -no-reboot -nic none \
  -kernel "$cache/kernel" -initrd build/vm-initramfs.cpio \
  -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 </dev/null >"$log" 2>&1
status=$?
set -e
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
tr -d '\r' <"$log" | grep -E '^(vm|vm-fixture):' || true
echo "vm: QEMU exit status $status after $((elapsed_ms / 1000)).$(printf %03d $((elapsed_ms % 1000))) s"
if [ "$status" -eq 1 ] && grep -q '^vm-fixture: all checks passed' <(tr -d '\r' <"$log"); then
  exit 0
fi
case "$status" in
  0) echo "vm: FAILED: the machine ended without a verdict (boot failure, panic or crash); its console:" >&2 ;;
  124) echo "vm: FAILED: the machine ran out of time; its console:" >&2 ;;
  *) echo "vm: FAILED: checks failed in the machine; its console:" >&2 ;;
esac
tail -n 100 "$log" >&2
exit 1
