# The Debian package: built and checked with lintian (scripts/build-deb),
# then installed on this machine, tried as a user would, and purged again.
# Needs root. udev need not run here: the package installs without it.
# A morvane package installed before the stage is purged at its end.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
need_packages man-db bash-completion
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
# The directory of the LED class host's trigger records: the group's,
# setgid, and sticky, so that no member removes another's record.
[ "$(stat -c '%a %U %G' /run/morvane 2>/dev/null)" = "3775 root morvane" ] ||
  fail "/run/morvane: $(stat -c '%a %U %G' /run/morvane 2>&1)"
# Root's records: root's alone.
[ "$(stat -c '%a %U %G' /run/morvane-root 2>/dev/null)" = "700 root root" ] ||
  fail "/run/morvane-root: $(stat -c '%a %U %G' /run/morvane-root 2>&1)"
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

[ "$(/usr/bin/morvane --version 2>&1)" = "morvane 3.0.3" ] || fail "morvane --version: $(/usr/bin/morvane --version 2>&1)"
[ "$(/usr/bin/morvane-sim --version 2>&1)" = "morvane-sim 3.0.3" ] || fail "morvane-sim --version"
/usr/bin/morvane --keys >"$work/keys.out" || fail "morvane --keys: status $?"
grep -q '^  enter  *40  0x28' "$work/keys.out" || fail "morvane --keys does not list enter"
/usr/bin/morvane-sim --show -- enter n esc s >"$work/names.out" 2>&1 || fail "morvane-sim with key names: status $?"
grep -q '^  byte   3 = 0x28  entry 0 code (contact 0 press): enter$' "$work/names.out" ||
  fail "morvane-sim with key names: byte 3 is not Enter: $(cat "$work/names.out")"

# The bash completion loads the way bash-completion loads it, on first use
# (_completion_loader returns 124 when it has loaded one).
for command in morvane morvane-sim; do
  [ -f "/usr/share/bash-completion/completions/$command" ] || fail "no bash completion for $command"
  spec=$(bash -c "source /usr/share/bash-completion/bash_completion; _completion_loader $command; complete -p $command" \
    2>&1 </dev/null) || true
  [ "$spec" = "complete -F _${command//-/_} $command" ] || fail "bash completion of $command does not load: $spec"
done
offered=$(bash -c 'source /usr/share/bash-completion/bash_completion; _completion_loader morvane
  COMP_WORDS=(morvane 4 n KEY_ENT) COMP_CWORD=3; _morvane; echo "${COMPREPLY[*]}"' 2>&1 </dev/null) || true
[ "$offered" = KEY_ENTER ] || fail "bash completion of morvane 4 n KEY_ENT: '$offered'"

for page in morvane morvane-sim; do
  # The page man finds by name, formatted anew: man-db's cache of formatted
  # pages can hold an older build's page with a newer time stamp.
  path=$(man -w "$page" 2>"$work/$page.err") || fail "man $page: not found: $(cat "$work/$page.err")"
  MANWIDTH=80 man -P cat -l "$path" >"$work/$page.man" 2>"$work/$page.err" || fail "man $page: status $?"
  grep -q "^NAME" "$work/$page.man" && grep -Eq "^ +$page +- " "$work/$page.man" ||
    fail "man $page does not render: $(head -5 "$work/$page.man" "$work/$page.err")"
done
grep -q '^KEY NAMES' "$work/morvane.man" || fail "man morvane: no key names"

# README.md's links to the doc pages, and the pages' pictures, resolve in
# the installed documentation: the pages sit in doc/ beside it, uncompressed.
for page in README.md doc/keyboard-hosts.md doc/led-signal.md doc/led-signal.svg doc/led-signal-stopped.svg; do
  [ -f "/usr/share/doc/morvane/$page" ] || fail "no /usr/share/doc/morvane/$page"
done
grep -q '](doc/led-signal.md)' /usr/share/doc/morvane/README.md 2>/dev/null ||
  fail "the installed README.md does not link doc/led-signal.md"

echo "package: purging"
purge
installed && fail "morvane still installed after the purge"
[ ! -e /run/morvane ] || fail "left after the purge: /run/morvane"
[ ! -e /run/morvane-root ] || fail "left after the purge: /run/morvane-root"
while read -r path; do
  [ ! -e "$path" ] || fail "left after the purge: $path"
done <"$work/files"
for path in /usr/bin/morvane /usr/bin/morvane-sim /lib/udev/rules.d/70-morvane.rules /usr/lib/tmpfiles.d/morvane.conf \
  /usr/share/man/man1/morvane.1.gz /usr/share/man/man1/morvane-sim.1.gz /usr/share/doc/morvane \
  /usr/share/bash-completion/completions/morvane /usr/share/bash-completion/completions/morvane-sim; do
  [ ! -e "$path" ] || fail "left after the purge: $path"
done
[ "$(wc -l <"$work/files")" -ge 8 ] || fail "the package listed only $(wc -l <"$work/files") files"

[ "$failures" -eq 0 ]
