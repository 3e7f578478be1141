#!/usr/bin/env bash
# morvane without arguments, as a person and as a script start it: on a
# terminal (a pseudo-terminal made by util-linux script) the one usage line
# on standard error, off one nothing; status 1 either way.
#
#   main_test.sh MORVANE
set -u
morvane=$1
failed=0
line='usage: morvane CODE FLAGS [CODE FLAGS]... (morvane --help for more)'

check() {  # what, expected status, expected output, actual status, actual output
  if [ "$4" != "$2" ] || [ "$5" != "$3" ]; then
    echo "FAILED: $1: status $4 (expected $2), output '$5' (expected '$3')"
    failed=1
  else
    echo "ok: $1"
  fi
}

out=$("$morvane" 2>&1 </dev/null)
check "off a terminal" 1 "" $? "$out"

# The terminal turns the line end into CR LF.
out=$(script -qec "'$morvane'" /dev/null </dev/null)
check "on a terminal" 1 "$line"$'\r' $? "$out"

# Standard error decides, not standard output.
out=$(script -qec "'$morvane' >/dev/null" /dev/null </dev/null)
check "standard output redirected, standard error on the terminal" 1 "$line"$'\r' $? "$out"
out=$(script -qec "'$morvane' 2>/dev/null" /dev/null </dev/null)
check "standard error redirected away from the terminal" 1 "" $? "$out"

# An argument is read as before: 20 b gives no entry, which is said on and
# off a terminal.
nothing="nothing to send: '20 b' is a bounce-time setting; to send the key b on a contact, write 'b n'"
out=$(script -qec "'$morvane' 20 b" /dev/null </dev/null)
check "a value pair alone on a terminal" 1 "${nothing% contact*}"$'\r\n'"contact${nothing#*contact}"$'\r' $? "$out"
out=$("$morvane" 20 b 2>&1)
check "a value pair alone off a terminal" 1 "$nothing" $? "$out"

exit $failed
