#!/usr/bin/env bash
# The screenshot command for the Windows build: runs brassmill-screenshots.exe under Wine on a
# private Xvfb server, in a Russian locale, and writes its PNGs to build-windows/screenshots/.
#   usage: tools/screenshots-windows.sh [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
windows_build=$(cd "${1:-build-windows}" && pwd)
. "$windows_build/wine-environment.sh"  # Wine as the build's tests run it
export LC_ALL=ru_RU.UTF-8
. tools/private_display.sh
start_private_display
trap 'kill $private_display_pid 2>/dev/null' EXIT
folder="Z:$(printf '%s' "$windows_build/screenshots" | tr / '\\')"
mkdir -p "$windows_build/screenshots"
wine "$windows_build/bin/brassmill-screenshots.exe" "$folder"
