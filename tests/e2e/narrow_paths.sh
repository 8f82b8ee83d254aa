#!/usr/bin/env bash
# The compiler takes its command line in the ANSI code page. Under Wine in a Western-European
# locale (code page 1252), which cannot spell Cyrillic letters, the Windows driver compiles a
# plugin whose program folder and source folder are Cyrillic: the narrow-character stand-in must
# get paths it can open (their short forms) and write the plugin. Wine's environment and the
# locale are the caller's (the test sets them).
#   usage: narrow_paths.sh WINDOWS_BUILD
set -euo pipefail
windows_build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program_folder="$work/программа"
sources="$work/исходники"
mkdir -p "$sources"
# The build lays out a program folder with the stand-in as the compiler.
cp -r "$windows_build/stand-in-folder" "$program_folder"
printf '#include <amxmodx>\r\n#include "helper"\r\n#warning narrow\r\n' >"$sources/plugin.sma"
printf '\r\n' >"$sources/helper.inc"

status=0
(cd "$sources" && wine "$windows_build/bin/brassmill-compile.exe" \
    --program-folder "$program_folder" plugin.sma) >"$work/log" 2>"$work/err" || status=$?
fail() {
    echo "FAIL: $1" >&2
    iconv -f CP1251 -t UTF-8 "$work/log" >&2 || true
    cat "$work/err" >&2
    exit 1
}
[ "$status" = 0 ] || fail "the driver ended with $status"
[ -f "$program_folder/compiled/plugin.amxx" ] || fail "no compiled plugin"
grep -q 'warning 237: user warning: narrow' "$work/log" || fail "the compiler's warning is missing"
if grep -a 'warning 237' "$work/log" | grep -q '?'; then
    fail "the compiler got a path with letters its code page lacks"
fi
echo "PASS: paths a code page 1252 compiler can open"
