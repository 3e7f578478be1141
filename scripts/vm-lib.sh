# The throwaway Linux virtual machine of the VM stages: Debian's generic kernel
# under QEMU (software emulation) with an initramfs of the stage's making,
# whose init runs a fixture that ends the machine with its verdict. Source it
# after lib.sh; do not run it.

# What every VM stage needs first: its packages, the linux-static build
# (morvane and the fixtures, statically linked) and the kernel (vm_kernel).
vm_prepare() {
  need_build_packages
  need_packages libevdev-dev pkg-config qemu-system-x86 busybox-static cpio xz-utils
  cmake --preset linux-static >/dev/null
  cmake --build --preset linux-static -j "$(jobs)"
  vm_kernel
}

# Unpacks the kernel and its evdev and uinput modules from the package that
# linux-image-amd64 points at (not the cloud kernel: it has no uinput), kept
# per package version under build/vm-cache. Sets VM_PACKAGE, VM_VERSION and
# VM_CACHE (the folder with kernel, evdev.ko and uinput.ko).
vm_kernel() {
  VM_PACKAGE=$(vm_kernel_package)
  if [ -z "$VM_PACKAGE" ]; then
    apt-get update -qq
    VM_PACKAGE=$(vm_kernel_package)
  fi
  [ -n "$VM_PACKAGE" ] || { echo "vm: no linux-image-amd64 package in the archive" >&2; return 1; }
  VM_VERSION=$(apt-cache policy "$VM_PACKAGE" | awk '/Candidate:/ {print $2}')
  VM_CACHE="build/vm-cache/${VM_PACKAGE}_${VM_VERSION}"
  [ -f "$VM_CACHE/kernel" ] && return 0

  echo "vm: unpacking $VM_PACKAGE $VM_VERSION"
  local work found name module bzimage
  work=$(mktemp -d)
  (cd "$work" && apt-get download -q "$VM_PACKAGE" 2>&1 | grep -v 'unsandboxed' || true)
  dpkg-deb -x "$(ls "$work"/*.deb)" "$work/root"
  rm -rf "$VM_CACHE.new"
  mkdir -p "$VM_CACHE.new"
  for module in drivers/input/evdev drivers/input/misc/uinput; do
    found=$(ls "$work"/root/lib/modules/*/kernel/$module.ko* | head -1)
    name=$(basename "$module").ko
    case "$found" in
      *.ko) cp "$found" "$VM_CACHE.new/$name" ;;
      *.ko.xz) xz -dc "$found" >"$VM_CACHE.new/$name" ;;
      *) echo "vm: cannot unpack module $found" >&2; rm -rf "$work"; return 1 ;;
    esac
  done
  bzimage=$(ls "$work"/root/boot/vmlinuz-*)
  # The compressed kernel would spend seconds unpacking itself under emulation.
  if ! vm_extract_vmlinux "$bzimage" "$VM_CACHE.new/kernel"; then
    echo "vm: no ELF kernel found inside $(basename "$bzimage"); booting the bzImage"
    cp "$bzimage" "$VM_CACHE.new/kernel"
  fi
  rm -rf "$VM_CACHE"
  mv "$VM_CACHE.new" "$VM_CACHE"
  rm -rf "$work"
}

vm_kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'
}

# Writes the ELF kernel inside a bzImage to $2; fails when none is found.
vm_extract_vmlinux() {
  local offset
  for offset in $(LC_ALL=C grep -abo $'\xfd''7zXZ' "$1" | cut -d: -f1); do
    tail -c "+$((offset + 1))" "$1" | xz -dc >"$2" 2>/dev/null || true
    [ "$(head -c 4 "$2" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && return 0
  done
  rm -f "$2"
  return 1
}

# Unpacks udevadm and the rules of Debian's udev package (not installed here)
# into a folder kept per version under build/vm-cache, and installs the
# libraries udevadm links. Sets VM_UDEV (the folder: udevadm, rules.d/).
vm_udev() {
  local version work
  version=$(apt-cache policy udev | awk '/Candidate:/ {print $2}')
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    apt-get update -qq
    version=$(apt-cache policy udev | awk '/Candidate:/ {print $2}')
  fi
  # shellcheck disable=SC2046
  need_packages $(apt-cache depends udev | awk '/Depends: lib/ {print $2}')
  VM_UDEV="build/vm-cache/udev_${version}"
  [ -f "$VM_UDEV/udevadm" ] && [ -d "$VM_UDEV/rules.d" ] && return 0

  echo "vm: unpacking udev $version"
  work=$(mktemp -d)
  (cd "$work" && apt-get download -q "udev=$version" 2>&1 | grep -v 'unsandboxed' || true)
  dpkg-deb -x "$(ls "$work"/*.deb)" "$work/root"
  rm -rf "$VM_UDEV.new"
  mkdir -p "$VM_UDEV.new"
  cp "$work/root/bin/udevadm" "$VM_UDEV.new/udevadm"
  cp -r "$work/root/lib/udev/rules.d" "$VM_UDEV.new/rules.d"
  rm -rf "$VM_UDEV"
  mv "$VM_UDEV.new" "$VM_UDEV"
  rm -rf "$work"
}

# Copies into the tree $1, each at its own path, every shared library that
# the programs and modules $2... link, as ldd names them.
vm_copy_libraries() {
  local root=$1 library
  shift
  for library in $(ldd "$@" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// && $2 ~ /^\(/ {print $1}' | sort -u); do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
}

# Starts the initramfs tree $1 afresh: busybox, the evdev and uinput modules
# (call vm_kernel first), the folders the init mounts, and morvane and the
# fixture $2 of the linux-static build in /bin.
vm_new_root() {
  rm -rf "$1"
  mkdir -p "$1/bin" "$1/lib/modules" "$1/dev" "$1/proc" "$1/sys" "$1/tmp" "$1/run"
  cp /bin/busybox "$1/bin/busybox"
  cp "$VM_CACHE/evdev.ko" "$VM_CACHE/uinput.ko" "$1/lib/modules/"
  strip -o "$1/bin/morvane" build/linux-static/morvane
  strip -o "$1/bin/$2" "build/linux-static/testing/$2"
}

# Writes the init of the tree $1: it mounts /proc, /sys and /dev, loads the
# evdev and uinput modules, runs the stage's steps read from stdin, which run
# the fixture $2 and leave its exit status in $status (1 unless they set it),
# and hands that status to QEMU through the fixture's debug exit.
vm_init() {
  {
    cat <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
echo
echo "vm: kernel $(uname -r) up after $(cut -d' ' -f1 /proc/uptime) s"
status=1
if ! insmod /lib/modules/evdev.ko || ! insmod /lib/modules/uinput.ko; then
  echo "vm: cannot load the input modules"
else
INIT
    sed 's/^/  /'
    cat <<INIT
fi
echo "vm: fixture status \$status after \$(cut -d' ' -f1 /proc/uptime) s"
/bin/$2 exit "\$status"
poweroff -f
INIT
  } >"$1/init"
  chmod 755 "$1/init"
}

# Packs the tree $1 (its /init must end the machine through the fixture's
# debug exit), boots it with the log in build/$2.log and the kernel
# parameters $3 added, and shows the lines of the log that start with "vm:"
# or "vm-fixture:". Returns 0 when the fixture reported "all checks passed"
# through the debug exit device. VM_QEMU_ARGS: more QEMU arguments (devices);
# VM_MEMORY: the memory size (256M unless set).
vm_boot() {
  local root=$1 log=build/$2.log initramfs=build/$2-initramfs.cpio parameters=${3:-} start status elapsed_ms
  (cd "$root" && find . | cpio -o -H newc --quiet) >"$initramfs"
  echo "vm: booting $VM_PACKAGE $VM_VERSION under QEMU (TCG)"
  start=$(date +%s%N)
  # isa-debug-exit ends QEMU with status 2 * code + 1: 1 when every check
  # passed. A guest that powers off, panics or reboots ends it with 0.
  set +e
  timeout 240 qemu-system-x86_64 -accel tcg -m "${VM_MEMORY:-256M}" -nographic -no-reboot -nic none \
    -kernel "$VM_CACHE/kernel" -initrd "$initramfs" \
    -append "console=ttyS0 quiet panic=-1 rdinit=/init $parameters" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 ${VM_QEMU_ARGS:-} </dev/null >"$log" 2>&1
  status=$?
  set -e
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  tr -d '\r' <"$log" | grep -E '^(vm|vm-fixture):' || true
  echo "vm: QEMU exit status $status after $((elapsed_ms / 1000)).$(printf %03d $((elapsed_ms % 1000))) s"
  if [ "$status" -eq 1 ] && grep -q '^vm-fixture: all checks passed' <(tr -d '\r' <"$log"); then
    return 0
  fi
  case "$status" in
    0) echo "vm: FAILED: the machine ended without a verdict (boot failure, panic or crash); its console:" >&2 ;;
    124) echo "vm: FAILED: the machine ran out of time; its console:" >&2 ;;
    *) echo "vm: FAILED: checks failed in the machine; its console:" >&2 ;;
  esac
  tail -n 100 "$log" >&2
  return 1
}

# Unpacks the kernel modules $2... (names without .ko) of the package that
# vm_kernel chose into the folder $1, once per package version: a stage that
# needs more of the kernel (USB, the display) than vm_kernel unpacks.
vm_modules() {
  local cache=$1 work module found
  shift
  for module in "$@"; do
    [ -f "$cache/$module.ko" ] || { work=missing; break; }
  done
  [ -n "${work:-}" ] || return 0
  echo "vm: unpacking the modules $* of $VM_PACKAGE $VM_VERSION"
  work=$(mktemp -d)
  (cd "$work" && apt-get download -q "$VM_PACKAGE" 2>&1 | grep -v 'unsandboxed' || true)
  dpkg-deb -x "$(ls "$work"/*.deb)" "$work/root"
  rm -rf "$cache.new"
  mkdir -p "$cache.new"
  for module in "$@"; do
    found=$(find "$work"/root/lib/modules -name "$module.ko*" | head -1)
    case "$found" in
      *.ko) cp "$found" "$cache.new/$module.ko" ;;
      *.ko.xz) xz -dc "$found" >"$cache.new/$module.ko" ;;
      *) echo "vm: no module $module in $VM_PACKAGE" >&2; rm -rf "$work"; return 1 ;;
    esac
  done
  rm -rf "$cache"
  mv "$cache.new" "$cache"
  rm -rf "$work"
}

# Starts the tree $1 as vm_new_root does, with the fixture $2, and adds the
# USB modules of QEMU's emulated USB keyboard on xHCI and the guest's shared
# steps (/bin/usb-keyboard-lib). Sets VM_USB_CACHE, the folder of the USB
# modules.
vm_usb_root() {
  local module usb_modules="usb-common usbcore xhci-hcd xhci-pci hid usbhid hid-generic"
  VM_USB_CACHE="$VM_CACHE-usb"
  # shellcheck disable=SC2086
  vm_modules "$VM_USB_CACHE" $usb_modules
  vm_new_root "$1" "$2"
  for module in $usb_modules; do cp "$VM_USB_CACHE/$module.ko" "$1/lib/modules/"; done
  cp testing/usb_keyboard_vm_lib.sh "$1/bin/usb-keyboard-lib"
}
