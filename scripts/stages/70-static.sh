# Static analysis over every project source: the tree follows .clang-format,
# and clang-tidy (checks chosen and explained in .clang-tidy) and cppcheck
# find nothing in any source that the Linux build compiles (the Windows-only
# files are built, with warnings as errors, by the windows stage). Any finding
# fails the stage; every tool runs regardless, so one run shows all findings.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
need_build_packages
need_packages clang-format-14 clang-tidy-14 cppcheck libbenchmark-dev
# The default configuration with the benchmarks added, so that the compile
# database names every source built on this platform. Configuring is enough:
# nothing is compiled.
db=build/analysis
cmake --preset default -B "$db" -DMORVANE_BENCHMARKS=ON >/dev/null

# The project's own C++ files: everything outside build trees and .git.
mapfile -t sources < <(find . \( -path ./.git -o -path './build*' \) -prune -o \( -name '*.cc' -o -name '*.h' \) \
  -print | sed 's|^\./||' | sort)
root_regex=$(printf '%s' "$MORVANE_ROOT" | sed 's/[][\.*^$+?(){}|]/\\&/g')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=()

echo "--- clang-format (${#sources[@]} files)"
clang-format-14 --dry-run --Werror "${sources[@]}" || failed+=(clang-format)

echo "--- clang-tidy"
# Every file of the compile database; the project's headers are checked
# where they are included.
if ! run-clang-tidy-14 -p "$db" -quiet -j "$(jobs)" -header-filter="^$root_regex/[^/]+/" \
  >"$log" 2>&1; then
  failed+=(clang-tidy)
fi
# Only the findings, without colours and command lines.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -e '^clang-tidy-14 ' -e '^[0-9]* warnings\? generated' || true

echo "--- cppcheck"
cppcheck --project="$db/compile_commands.json" --enable=warning,performance,portability \
  --error-exitcode=1 --inline-suppr --quiet --library=googletest -j "$(jobs)" \
  --suppress=missingIncludeSystem --template='{file}:{line}: {severity}: {message} [{id}]' || failed+=(cppcheck)

if [ ${#failed[@]} -gt 0 ]; then
  echo "findings from: ${failed[*]}"
  exit 1
fi
