#!/usr/bin/env bash
# The screenshot command for the Windows build: runs brassmill-screenshots.exe under Wine on a
# private Xvfb server, in a Russian locale, and writes its PNGs to build-windows/screenshots/.
#   usage: tools/screenshots-windows.sh [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
windows_build=$(cd "${1:-build-windows}" && pwd)
export WINEPREFIX="${WINEPREFIX:-$windows_build/wine-prefix}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=ru_RU.UTF-8
display=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$display"' EXIT
for _ in $(seq 50); do [ -s "$display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display")"
folder="Z:$(printf '%s' "$windows_build/screenshots" | tr / '\\')"
mkdir -p "$windows_build/screenshots"
wine "$windows_build/bin/brassmill-screenshots.exe" "$folder"
