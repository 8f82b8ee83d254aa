#!/usr/bin/env bash
# The Windows tests' Wine, started before them and stopped after them (a CTest fixture), in the
# environment the test gives (WINEPREFIX and the rest, from the toolchain file).
#   usage: wine_server.sh start|stop
set -euo pipefail
case ${1:-} in
    start)
        # The first start makes the prefix. Then one server for every test, and Wine's own
        # background programs started once, here, with no pipe of a test's: started by a test
        # program instead, they would hold its output open until they end, seconds later. A
        # server left by a run that was stopped midway goes first: waiting for it would hang.
        wineserver -k 2>/dev/null || true
        wineboot --init </dev/null >/dev/null 2>&1
        wineserver -w
        wineserver -p </dev/null >/dev/null 2>&1
        wineboot </dev/null >/dev/null 2>&1
        ;;
    stop) wineserver -k 2>/dev/null || true ;;
    *)
        echo "usage: wine_server.sh start|stop" >&2
        exit 2
        ;;
esac
