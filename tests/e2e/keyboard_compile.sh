#!/usr/bin/env bash
# End to end on a real X server: start brassmill in its own program folder, drive it with real
# key presses through a compile with the save-log option checked, and check logs.txt.
# Usage: keyboard_compile.sh BRASSMILL STAND_IN_COMPILER
set -euo pipefail
export LC_ALL=C  # the log is Windows-1251 bytes; compare bytes, not characters
brassmill=$1
stand_in=$2

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

program_folder="$work/program folder"
mkdir -p "$program_folder" "$work/sources"
cp "$brassmill" "$program_folder/brassmill"
cp "$stand_in" "$program_folder/amxxpc.exe"
# Laid out as for the real compiler: its library and include folder beside it.
: >"$program_folder/amxxpc32.so"
mkdir -p "$program_folder/include"
printf '#define _amxmodx_included\r\n' >"$program_folder/include/amxmodx.inc"
printf '#include <amxmodx>\r\n' >"$work/sources/hello.sma"

# A private X server; -displayfd tells which display it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The current directory is where logs.txt is saved.
(cd "$work/sources" && exec "$program_folder/brassmill") &
pids+=($!)

main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brassmill 1\.0 - ' | head -n1)
xdotool windowfocus --sync "$main"
sleep 0.5

# The unseen first button has the focus; two Tabs reach the file-name editor
# (the unseen log comes between).
xdotool key --delay 80 Tab Tab
xdotool type --delay 20 "$work/sources/hello.sma"
# On through the language list, show-log, plugin name, source editor and both compile buttons
# to the save-log option; check it; back to the first compile button and press Enter.
xdotool key --delay 80 Tab Tab Tab Tab Tab Tab Tab space shift+Tab shift+Tab Return

for _ in $(seq 100); do [ -s "$work/sources/logs.txt" ] && break; sleep 0.1; done
if [ ! -s "$work/sources/logs.txt" ]; then
    echo "FAIL: logs.txt was not written" >&2
    exit 1
fi

# The log in the file, CR LF line ends, Windows-1251 text.
expected_start=$(printf '%s\r\n' \
    '********************************************AMXXPC compile.exe***************************************************' \
    '********************************************by the AMX Mod X Dev Team********************************************' \
    '______________________________________________' \
    "$(printf 'Название плагина: hello.sma' | iconv -f UTF-8 -t CP1251)" \
    '______________________________________________' \
    '// ' \
    '// Header size:             80 bytes')
actual=$(cat "$work/sources/logs.txt")
if [ "${actual:0:${#expected_start}}" != "$expected_start" ]; then
    echo "FAIL: logs.txt starts differently:" >&2
    iconv -f CP1251 -t UTF-8 "$work/sources/logs.txt" >&2
    exit 1
fi
if ! grep -q "^$(printf 'Время компиляции: ' | iconv -f UTF-8 -t CP1251)0 sec"$'\r'"\$" "$work/sources/logs.txt"; then
    echo "FAIL: no compile-time line" >&2
    exit 1
fi
grep -q $'^// Done.\r$' "$work/sources/logs.txt" || { echo "FAIL: no Done. line" >&2; exit 1; }
[ -f "$program_folder/compiled/hello.amxx" ] || { echo "FAIL: no compiled plugin" >&2; exit 1; }

# With the show-log option checked at start, the report window is up beside the main window.
# (Titles are matched on their ASCII start: X keeps the Cyrillic rest in another encoding.)
for _ in $(seq 100); do
    [ "$(xdotool search --onlyvisible --name '^Brassmill 1\.0 - ' | wc -l)" -ge 2 ] && break
    sleep 0.1
done
if [ "$(xdotool search --onlyvisible --name '^Brassmill 1\.0 - ' | wc -l)" -lt 2 ]; then
    echo "FAIL: the report window is not shown" >&2
    exit 1
fi
echo "PASS: compiled by keyboard, log saved"
