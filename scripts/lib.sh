# Shared by every script: installs what scripts/packages.txt lists and is missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

ensure_packages() {
  local wanted missing=()
  wanted=$(grep -v '^\s*#' "$ROOT/scripts/packages.txt" | grep -v '^\s*$')
  # One query for the whole list: a second start should not wait on dozens of them.
  local -A installed=()
  local name
  while read -r name; do installed[$name]=1; done < <(dpkg-query -W \
    -f='${Package} ${Status}\n' $wanted 2>/dev/null | awk '/ install ok installed$/ {print $1}')
  for p in $wanted; do
    [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
  done
  # Some images ship Node.js with its own npm; Debian's npm would conflict with it.
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

jobs() { nproc 2>/dev/null || echo 2; }

# Every build of one checkout shares a compile cache, so the program scripts/run builds reuses
# what the test build already compiled with the same flags.
export CCACHE_DIR="${CCACHE_DIR:-$ROOT/build/ccache}" CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR=true
cmake_configure() {
  cmake -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

# The build people start (scripts/run): a folder of its own, with remote control (--automation)
# switched off whatever the folder was configured with before.
EVERYDAY_BUILD="$ROOT/build/run"
# Extra options (the test run's -DTOLVIK_WERROR=ON) come after the fixed ones.
build_everyday() {
  cmake_configure -S "$ROOT" -B "$EVERYDAY_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVIK_AUTOMATION=OFF -DTOLVIK_TESTS=OFF -DTOLVIK_BENCH=OFF -DTOLVIK_WERROR=OFF "$@"
  cmake --build "$EVERYDAY_BUILD" -j "$(jobs)" --target tolvik
}
