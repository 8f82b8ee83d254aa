#!/usr/bin/env bash
# Runs a command with its output going to a file, then prints the file: how every test under
# Wine runs. Wine's own helpers that a test program starts (explorer.exe /desktop, conhost.exe)
# inherit its Unix streams and can outlive it, now and then for good; writing straight into
# CTest's pipe they would hold the test open until its timeout, though the test had ended.
#   usage: output_through_file.sh COMMAND [ARGUMENT...]
set -uo pipefail
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$@" >"$log" 2>&1
status=$?
cat "$log"
exit "$status"
