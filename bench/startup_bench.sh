#!/usr/bin/env bash
# Runs the start-up benchmark on a private Xvfb server. Usage: bench/startup_bench.sh [BUILD]
set -euo pipefail
build=${1:-build}
display=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$display")" "$build/bin/startup_bench"
rm -f "$display"
