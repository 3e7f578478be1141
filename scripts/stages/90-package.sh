# The Debian package: built and checked with lintian (scripts/build-deb),
# then installed on this machine, tried as a user would, and purged again.
# Needs root. udev need not run here: the package installs without it.
# A morvane package installed before the stage is purged at its end.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
need_packages man-db
scripts/build-deb

deb=$(ls build/deb/morvane_*.deb)
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

installed() { dpkg-query -W -f='${Status}' morvane 2>/dev/null | grep -q 'install ok installed'; }
purge() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq morvane >/dev/null 2>&1 || dpkg --purge morvane >/dev/null
}
work=$(mktemp -d)
trap 'if installed; then purge; fi; rm -rf "$work"' EXIT

echo "package: installing $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
dpkg-query -L morvane | while read -r path; do [ -d "$path" ] || echo "$path"; done >"$work/files"

getent group morvane >/dev/null || fail "no group morvane after the install"
# Configuring again (a reinstall, dpkg-reconfigure) finds the group there.
/var/lib/dpkg/info/morvane.postinst configure 3.0.3 || fail "postinst configure a second time: status $?"
[ -f /lib/udev/rules.d/70-morvane.rules ] || fail "no udev rule in /lib/udev/rules.d"
[ -f /usr/lib/tmpfiles.d/morvane.conf ] || fail "no tmpfiles.d file in /usr/lib/tmpfiles.d"
# The directory of the LED class host's trigger record: the group's, setgid.
[ "$(stat -c '%a %U %G' /run/morvane 2>/dev/null)" = "2775 root morvane" ] ||
  fail "/run/morvane: $(stat -c '%a %U %G' /run/morvane 2>&1)"
# udevadm test reads every rule file and names each line it cannot parse;
# any device will do. Where udev does not run, it leaves /run/udev behind.
if command -v udevadm >/dev/null && [ -e /sys/class/net/lo ]; then
  had_run_udev=$([ -e /run/udev ] && echo yes || echo no)
  udevadm test --action=add /sys/class/net/lo >"$work/udev.log" 2>&1 || true
  [ "$had_run_udev" = yes ] || rm -rf /run/udev
  grep -q 'Reading rules file: .*/70-morvane\.rules' "$work/udev.log" || fail "udevadm test did not read the rule"
  ! grep '70-morvane\.rules:' "$work/udev.log" || fail "udevadm cannot parse the rule"
fi

set +e
/usr/bin/morvane-sim --locks 010 --show -- 4 s 0 n 5 rc 0 n 30 b >"$work/sim.out" 2>&1
status=$?
/usr/bin/morvane >"$work/tool.out" 2>&1
tool_status=$?
set -e
[ "$status" -eq 0 ] || fail "morvane-sim: status $status: $(cat "$work/sim.out")"
grep -q '^LED signal: 19 bytes decoded' "$work/sim.out" || fail "morvane-sim: no decode: $(cat "$work/sim.out")"
grep -q '^  byte   3 = 0x04  entry 0 code (contact 0 press): a$' "$work/sim.out" ||
  fail "morvane-sim: byte 3 is not Shift+A's code: $(cat "$work/sim.out")"
# Without arguments the tool ends at once: it runs, and touches no lock.
[ "$tool_status" -eq 1 ] && [ ! -s "$work/tool.out" ] ||
  fail "morvane without arguments: status $tool_status, output: $(cat "$work/tool.out")"

for page in morvane morvane-sim; do
  MANWIDTH=80 man -P cat "$page" >"$work/$page.man" 2>"$work/$page.err" || fail "man $page: status $?"
  grep -q "^NAME" "$work/$page.man" && grep -Eq "^ +$page +- " "$work/$page.man" ||
    fail "man $page does not render: $(head -5 "$work/$page.man" "$work/$page.err")"
done
grep -q '^HID USAGE CODES' "$work/morvane.man" || fail "man morvane: no HID usage codes"

echo "package: purging"
purge
installed && fail "morvane still installed after the purge"
[ ! -e /run/morvane ] || fail "left after the purge: /run/morvane"
while read -r path; do
  [ ! -e "$path" ] || fail "left after the purge: $path"
done <"$work/files"
for path in /usr/bin/morvane /usr/bin/morvane-sim /lib/udev/rules.d/70-morvane.rules /usr/lib/tmpfiles.d/morvane.conf \
  /usr/share/man/man1/morvane.1.gz /usr/share/man/man1/morvane-sim.1.gz /usr/share/doc/morvane; do
  [ ! -e "$path" ] || fail "left after the purge: $path"
done
[ "$(wc -l <"$work/files")" -ge 8 ] || fail "the package listed only $(wc -l <"$work/files") files"

[ "$failures" -eq 0 ]
