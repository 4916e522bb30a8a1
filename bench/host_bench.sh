#!/usr/bin/env bash
# Measures the desktop host against a bare web view window in one run (see bench/host_bench.py).
#   bench/host_bench.sh [--runs N] [--cpu-seconds S]
source "$(dirname "$0")/../scripts/lib.sh"
cd "$ROOT"
ensure_packages
if [[ -f app/package.json ]]; then
  scripts/page build
fi
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_AUTOMATION=ON >/dev/null
cmake --build build/plain -j "$(jobs)" --target tolvik bare_window tolvik_send_close
scripts/desktop-session python3 bench/host_bench.py \
  --tolvik build/plain/src/tolvik --bare build/plain/bench/bare_window \
  --close-helper build/plain/tests/tolvik_send_close --out bench/results/host.md "$@"
