#!/usr/bin/env bash
# Measures the desktop host against a bare web view window in one run (see bench/host_bench.py),
# then the page's commands through the window against the same commands in-process
# (bench/bridge_bench.py), and the start with the desktop portal on the bus (bench/portal_bench.py).
#   bench/host_bench.sh [--runs N] [--idle-runs N] [--cpu-seconds S]
source "$(dirname "$0")/../scripts/lib.sh"
cd "$ROOT"
ensure_packages
if [[ -f app/package.json ]]; then
  scripts/page build
fi
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_AUTOMATION=ON >/dev/null
cmake --build build/plain -j "$(jobs)" --target tolvik bare_window tolvik_send_close command_bench
# Lays out the store benchmark's ten-year folder (under build/plain/bench/store-bench).
build/plain/bench/command_bench --benchmark_filter=BM_GetSnapshotAnswer >/dev/null
scripts/desktop-session python3 bench/host_bench.py \
  --tolvik build/plain/src/tolvik --bare build/plain/bench/bare_window \
  --close-helper build/plain/tests/tolvik_send_close \
  --years-folder "$ROOT/build/plain/bench/store-bench/years-10" --out bench/results/host.md "$@"
scripts/desktop-session python3 bench/bridge_bench.py \
  --tolvik build/plain/src/tolvik --command-bench build/plain/bench/command_bench \
  --out bench/results/bridge.md
# The start again with the desktop portal on the session bus, as on a GNOME or KDE desktop.
scripts/desktop-session python3 bench/portal_bench.py --tolvik build/plain/src/tolvik \
  --out bench/results/portal.md
