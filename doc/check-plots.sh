#!/usr/bin/env bash
# Draws every picture of the signal kept in the documents again and compares
# it with the kept one, so that a picture cannot drift from the tool.
#
#   check-plots.sh MORVANE_SIM SVG...
#
# morvane-sim --plot writes the command that drew a picture into its <desc>
# element. That command runs again in a scratch directory, and the picture it
# draws there must be the kept one, byte for byte. With
# MORVANE_UPDATE_PLOTS=1 a picture that differs is replaced by the new one,
# for review before committing.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: check-plots.sh MORVANE_SIM SVG..." >&2
  exit 2
fi
sim=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for picture in "$@"; do
  command=$(sed -n 's:^<desc>\(.*\)</desc>$:\1:p' "$picture" | head -n 1)
  command=${command//&lt;/<}
  command=${command//&gt;/>}
  command=${command//&amp;/&}
  read -ra words <<<"$command"
  name=""
  for ((i = 1; i + 1 < ${#words[@]}; i++)); do
    [ "${words[i]}" = --plot ] && name=${words[i + 1]}
  done
  if [ "${words[0]:-}" != morvane-sim ] || [ -z "$name" ] || [[ $name == */* ]]; then
    echo "FAILED $picture: its <desc> holds no morvane-sim command with --plot NAME: $command"
    failures=$((failures + 1))
    continue
  fi
  rm -rf "$work/scratch" && mkdir "$work/scratch"
  (cd "$work/scratch" && "$sim" "${words[@]:1}") >/dev/null 2>&1
  if [ ! -f "$work/scratch/$name" ]; then
    echo "FAILED $picture: $command drew no picture"
    failures=$((failures + 1))
  elif ! cmp -s "$work/scratch/$name" "$picture"; then
    if [ "${MORVANE_UPDATE_PLOTS:-}" = 1 ]; then
      cp "$work/scratch/$name" "$picture"
      echo "updated $picture"
    else
      echo "FAILED $picture: the tool draws it differently today ($command; MORVANE_UPDATE_PLOTS=1 draws it again)"
      diff "$picture" "$work/scratch/$name" | head -n 10
      failures=$((failures + 1))
    fi
  fi
done

echo "$# pictures: $([ $failures -eq 0 ] && echo ok || echo "$failures FAILED")"
[ $failures -eq 0 ]
