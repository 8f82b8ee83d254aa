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
    . "$windows_build/wine-environment.sh"  # Wine as the build's tests run it
    export LC_ALL=ru_RU.UTF-8
    build=build
else
    build=${1:-build}
fi
. "$(dirname "$0")/../tools/private_display.sh"
start_private_display 1920x1080
trap 'kill $private_display_pid 2>/dev/null' EXIT
if [ ${#arguments[@]} -gt 0 ]; then
    wineserver -p 2>/dev/null || true  # one server for all runs, as on a desktop
    trap 'kill $private_display_pid 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
fi
"$build/bin/startup_bench" "${arguments[@]}"
