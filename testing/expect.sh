# What the shell tests share: sourced, it gives expect, which runs a
# condition, prints "ok: WHAT" or "FAILED: WHAT", and sets failed=1 on a
# failure.
failed=${failed:-0}
expect() {  # what, condition...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else
    echo "FAILED: $what"
    failed=1
  fi
}
