# Builds the libFuzzer target (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs it on a copy of the seed corpus for a bounded time
# (MORVANE_FUZZ_SECONDS, default 120). Any crash, sanitizer report, leak,
# timeout or broken promise of a run fails the stage; the input that found it
# is kept under build/fuzz/findings.
source "$(dirname "$0")/../lib.sh"
cd "$MORVANE_ROOT"
need_build_packages
need_packages clang-14 libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(jobs)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/findings"
cp fuzz/corpus/* "$work/corpus/"

status=0
build/fuzz/fuzz/morvane_driver_fuzzer -max_total_time="${MORVANE_FUZZ_SECONDS:-120}" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -dict=fuzz/driver_fuzzer.dict -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1 ||
  status=$?

# The progress lines are many; show where coverage started and ended.
grep -E '^#[0-9]+[[:space:]]+INITED' "$work/log" || true
grep -E '^#[0-9]+[[:space:]]' "$work/log" | tail -n 1 || true
grep -E '^(stat::|Done )' "$work/log" || true

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
  sed -n '/^==[0-9]*==\|^violation:\|^arguments:\|ERROR: libFuzzer/,$p' "$work/log" | head -n 200
  mkdir -p build/fuzz/findings
  cp "$work"/findings/* build/fuzz/findings/ 2>/dev/null || true
  echo "fuzzer finding (exit $status); inputs kept in build/fuzz/findings:"
  ls build/fuzz/findings
  exit 1
fi
