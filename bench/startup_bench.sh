#!/usr/bin/env bash
# Runs the start-up benchmark on a private Xvfb server.
#   usage: bench/startup_bench.sh [BUILD]        the native programs of BUILD (default: build)
#          bench/startup_bench.sh --wine [WINDOWS_BUILD]  brassmill.exe and minimal_window.exe of
#                                                 WINDOWS_BUILD (default: build-windows) under Wine
set -euo pipefail
arguments=()
if [ "${1:-}" = --wine ]; then
    windows_build=$(cd "${2:-build-windows}" && pwd)
    arguments=("$windows_build/bin/brassmill.exe" "$windows_build/bin/minimal_window.exe" wine)
    export WINEPREFIX="${WINEPREFIX:-$windows_build/wine-prefix}" WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=ru_RU.UTF-8
    build=build
else
    build=${1:-build}
fi
display=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display")"
if [ ${#arguments[@]} -gt 0 ]; then
    wineserver -p 2>/dev/null || true  # one server for all runs, as on a desktop
    trap 'kill $xvfb 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
fi
"$build/bin/startup_bench" "${arguments[@]}"
rm -f "$display"
