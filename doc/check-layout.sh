#!/bin/bash
# The layout table of CONTRIBUTING.md against the tree: every folder it
# names exists, and it names every folder at the top of the tree and every
# folder that holds C++ sources (build trees and hidden folders apart).
# Usage: check-layout.sh SOURCE_DIR
set -u
root=${1:?usage: check-layout.sh SOURCE_DIR}
cd "$root" || exit 2
# The table's first column, `folder/`, between "## Layout" and the next
# section.
mapfile -t named < <(sed -n '/^## Layout$/,/^## /p' CONTRIBUTING.md | sed -n 's/^| `\([^`]*\)\/` |.*/\1/p' | sort -u)
if [ "${#named[@]}" -lt 5 ]; then
  echo "CONTRIBUTING.md: no layout table found" >&2
  exit 1
fi
mapfile -t folders < <({
  find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*'
  find . \( -path './build*' -o -path '*/.*' \) -prune -o \( -name '*.cc' -o -name '*.h' \) -print | xargs -r -n1 dirname
} | sed 's|^\./||' | sort -u)
status=0
for folder in "${named[@]}"; do
  [ -d "$folder" ] || { echo "CONTRIBUTING.md names $folder/, which the tree does not have" >&2; status=1; }
done
for folder in "${folders[@]}"; do
  printf '%s\n' "${named[@]}" | grep -qxF "$folder" ||
    { echo "CONTRIBUTING.md does not name $folder/ in its layout table" >&2; status=1; }
done
exit $status
