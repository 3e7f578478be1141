# Shared helpers for the build and test scripts. Source it; do not run it.
set -euo pipefail

MORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export MORVANE_ROOT

# Installs the named Debian packages that are not installed yet.
# Uses sudo when not run as root.
need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  if [ ! -f /tmp/.morvane-apt-updated ]; then
    "${sudo[@]}" apt-get update -qq && touch /tmp/.morvane-apt-updated
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What every build needs.
need_build_packages() {
  need_packages build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libx11-dev libxrandr-dev libxtst-dev libxi-dev libevdev-dev libxkbcommon-dev
}

# Number of parallel build jobs.
jobs() { nproc 2>/dev/null || echo 2; }
