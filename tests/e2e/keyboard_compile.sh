#!/usr/bin/env bash
# End to end on a real X server: start the window program in its own program folder (a path with
# a blank and Cyrillic letters), drive it with real key presses through a compile with the
# save-log option checked, and check logs.txt and both windows; natively, a second compile is
# then cancelled with Escape. Then Enter on an error of the picked file in the report window
# opens the source view, captioned with that file's path and line.
#   usage: keyboard_compile.sh NATIVE_BUILD [WINDOWS_BUILD]
# Each build's bin/ holds its window program, and its stand-in-folder/ the program folder it lays
# out with its stand-in compiler. With WINDOWS_BUILD the Windows program runs the same compile
# under Wine (in the environment and the locale the caller gives; the test sets a Russian one),
# and its logs.txt must be the native one's bytes, paths aside. Without the native build that is
# skipped (status 77).
set -euo pipefail
if [ ! -x "${1:-}/bin/brassmill" ]; then
    echo "SKIPPED: no native build at '${1:-}' (configure with -DBRASSMILL_NATIVE_BUILD=FOLDER)"
    exit 77
fi
windows_locale=${LC_ALL:-}
export LC_ALL=C  # the log is Windows-1251 bytes; compare bytes, not characters
native_build=$(cd "$1" && pwd)
windows_build=${2:+$(cd "$2" && pwd)}

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL ($1): $2" >&2
    exit 1
}
to1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }

. "$(dirname "$0")/../../tools/private_display.sh"
start_private_display
pids+=("$private_display_pid")
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# visible_windows: the windows of ours that are shown (titles matched on their ASCII start).
visible_windows() { xdotool search --onlyvisible --name '^Brassmill 1\.0 - ' 2>/dev/null || true; }

# compile SIDE: one program folder and one sources folder per side; prints the path of logs.txt.
compile() {
    local side=$1 root="$work/$1"
    local program_folder="$root/программа с пробелом" sources="$root/sources"
    mkdir -p "$sources"
    printf '#include <amxmodx>\r\n#warning hello\r\n' >"$sources/hello.sma"
    local launch typed_path
    # Laid out by the build as for the real compiler: the stand-in, its library and include/.
    if [ "$side" = native ]; then
        cp -r "$native_build/stand-in-folder" "$program_folder"
        cp "$native_build/bin/brassmill" "$program_folder/brassmill"
        launch=("$program_folder/brassmill")
        typed_path="$sources/hello.sma"
    else
        cp -r "$windows_build/stand-in-folder" "$program_folder"
        cp "$windows_build/bin/brassmill.exe" "$program_folder/brassmill.exe"
        launch=(env LC_ALL="$windows_locale" wine "$program_folder/brassmill.exe")
        typed_path="Z:$(printf '%s' "$sources/hello.sma" | tr / '\\')"
    fi

    # The current directory is where logs.txt is saved.
    (cd "$sources" && exec "${launch[@]}") >/dev/null 2>&1 &
    pids+=($!)
    local main
    main=$(timeout 60 xdotool search --sync --onlyvisible --name '^Brassmill 1\.0 - ' | head -n1) ||
        fail "$side" "the main window did not appear"
    local caption
    caption=$(window_caption "$main")
    [ "$caption" = "$(printf '%s' 'Brassmill 1.0 - Модифицированный компилятор плагинов Amxx')" ] ||
        fail "$side" "main window caption is '$caption'"
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    sleep 1

    # The unseen first button has the focus; two Tabs reach the file-name editor (the unseen
    # log comes between).
    xdotool key --delay 100 Tab Tab
    xdotool type --delay 30 "$typed_path"
    # On through the language list, show-log, plugin name, source editor and both compile
    # buttons to the save-log option; check it; back to the first compile button and press Enter.
    xdotool key --delay 100 Tab Tab Tab Tab Tab Tab Tab space shift+Tab shift+Tab Return

    for _ in $(seq 200); do [ -s "$sources/logs.txt" ] && break; sleep 0.1; done
    [ -s "$sources/logs.txt" ] || fail "$side" "logs.txt was not written"
    [ -f "$program_folder/compiled/hello.amxx" ] || fail "$side" "no compiled plugin"

    # With the show-log option checked at start, the report window is up beside the main window.
    for _ in $(seq 100); do [ "$(visible_windows | wc -l)" -ge 2 ] && break; sleep 0.1; done
    [ "$(visible_windows | wc -l)" -ge 2 ] || fail "$side" "the report window is not shown"

    # Paths written the same way on both sides: the side's root as ROOT/, slashes only.
    if [ "$side" = native ]; then
        sed "s|$root/|ROOT/|g" "$sources/logs.txt" >"$work/$side.log"
    else
        WINDOWS_ROOT="Z:$(printf '%s' "$root" | tr / '\\')\\" \
            perl -pe 's/\Q$ENV{WINDOWS_ROOT}\E/ROOT\//g; tr{\\}{/}' \
            "$sources/logs.txt" >"$work/$side.log"
    fi
    if [ "$side" = native ]; then cancel_compile "$main" "$program_folder" "$sources"; fi
    open_source_view "$side" "$main" "$sources" "$typed_path"
    kill "${pids[-1]}" 2>/dev/null || true
}

# window_caption WINDOW: its caption as the window manager reads it (UTF-8), without the
# backslashes xprop puts before a backslash or a double quote.
window_caption() {
    LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_NAME |
        sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p' | sed 's/\\\(.\)/\1/g'
}

# open_source_view SIDE MAIN SOURCES TYPED_PATH: the picked source gets an error on its line 3
# and compiles again; in the report window Enter on the error's line opens the source view,
# captioned with the picked file's path as typed (not its copy's in the program folder) and the
# line.
open_source_view() {
    local side=$1 main=$2 sources=$3 typed_path=$4
    printf '#include <amxmodx>\r\n\r\n#error broken\r\n' >"$sources/hello.sma"
    rm -f "$sources/logs.txt"
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    # Without a window manager (Wine's windows) the report window keeps the keyboard: a click on
    # the main window's banner, which does nothing, gives it back, to the compile button pressed
    # before.
    xdotool mousemove --window "$main" 20 20 click 1
    sleep 0.5
    xdotool key Return
    for _ in $(seq 200); do [ -s "$sources/logs.txt" ] && break; sleep 0.1; done
    [ -s "$sources/logs.txt" ] || fail "$side" "the compile of the broken source saved no log"
    local report="" window
    for _ in $(seq 100); do
        for window in $(visible_windows); do
            [ "$window" != "$main" ] && report=$window
        done
        [ -n "$report" ] && break
        sleep 0.1
    done
    [ -n "$report" ] || fail "$side" "no report window after the broken compile"
    xdotool windowactivate --sync "$report" 2>/dev/null || xdotool windowfocus --sync "$report"
    sleep 0.5
    # Into the log (the memo spans 16..529 x 200..417 of the window), to its start, and down to
    # the error: two banner lines, the three-line header and the stand-in's banner (three lines
    # and an empty one) come first.
    xdotool mousemove --window "$report" 100 300 click 1
    sleep 0.3
    xdotool key --delay 100 ctrl+Home Down Down Down Down Down Down Down Down Down Return
    local expected view="" caption=""
    expected="$typed_path, строка 3"
    for _ in $(seq 100); do
        view=$(xdotool search --onlyvisible --name 'hello\.sma, ' 2>/dev/null | head -n1 || true)
        [ -n "$view" ] && caption=$(window_caption "$view")
        [ "$caption" = "$expected" ] && break
        sleep 0.1
    done
    [ -n "$view" ] || fail "$side" "Enter on the error opened no source view"
    [ "$caption" = "$expected" ] || fail "$side" "source view caption is '$caption', not '$expected'"
    echo "PASS ($side): Enter on an error opened the source view of the picked file"
}

# cancel_compile MAIN PROGRAM_FOLDER SOURCES: a changed source compiles again under a compiler
# that does not end; Escape ends it, the saved log says so after the compiler's lines, and the
# record stays as the first compile left it.
cancel_compile() {
    local main=$1 program_folder=$2 sources=$3
    printf 'STAND_IN_MARK=%s\nSTAND_IN_SLEEP_MS=600000\n' "$work/compiler started" \
        >"$program_folder/stand_in.cfg"
    printf '\r\n' >>"$sources/hello.sma"
    cp "$program_folder/compile.dat" "$work/compile.dat.before"
    rm -f "$sources/logs.txt"
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    sleep 0.5
    xdotool key Return
    for _ in $(seq 200); do [ -e "$work/compiler started" ] && break; sleep 0.1; done
    [ -e "$work/compiler started" ] || fail native "the second compile did not start"
    sleep 0.5
    xdotool key Escape
    for _ in $(seq 100); do [ -s "$sources/logs.txt" ] && break; sleep 0.1; done
    [ -s "$sources/logs.txt" ] || fail native "no log after Escape"
    tail -n 4 "$sources/logs.txt" | head -n 1 | grep -q $'^// Compile cancelled.\r$' ||
        fail native "no cancel line after the compiler's lines: $(tail -n 5 "$sources/logs.txt")"
    cmp -s "$program_folder/compile.dat" "$work/compile.dat.before" ||
        fail native "the cancelled compile was recorded"
    rm "$program_folder/stand_in.cfg"
    echo "PASS: compile cancelled with Escape"
}

compile native
# The stand-in's banner, which the log keeps (it is no compiler's): its first four lines.
stand_in_banner=()
while IFS= read -r line; do
    stand_in_banner+=("// ${line%$'\r'}")
done < <(cd "$work/native/программа с пробелом" && ./amxxpc.exe </dev/null | head -n 4)
# The log in the file: CR LF line ends, Windows-1251 text.
expected_start=$(printf '%s\r\n' \
    '********************************************AMXXPC compile.exe***************************************************' \
    '********************************************by the AMX Mod X Dev Team********************************************' \
    '______________________________________________' \
    "$(to1251 'Название плагина: hello.sma')" \
    '______________________________________________' \
    "${stand_in_banner[@]}" \
    "// $(to1251 'ROOT/программа с пробелом/hello.sma')(2) : warning 237: user warning: hello" \
    '// Header size:             80 bytes')
actual=$(cat "$work/native.log")
[ "${actual:0:${#expected_start}}" = "$expected_start" ] ||
    fail native "logs.txt starts differently: $(iconv -f CP1251 -t UTF-8 "$work/native.log")"
grep -q "^$(to1251 'Время компиляции: ')-\?[0-9]* sec"$'\r'"\$" "$work/native.log" ||
    fail native "no compile-time line"
grep -q $'^// Done.\r$' "$work/native.log" || fail native "no Done. line"

if [ -n "$windows_build" ]; then
    compile windows
    # The compile-time line depends on the machine's speed: compare everything else.
    grep -v "^$(to1251 'Время компиляции: ')" "$work/native.log" >"$work/native.cmp"
    grep -v "^$(to1251 'Время компиляции: ')" "$work/windows.log" >"$work/windows.cmp"
    cmp -s "$work/native.cmp" "$work/windows.cmp" || {
        diff <(iconv -f CP1251 -t UTF-8 "$work/native.cmp") \
            <(iconv -f CP1251 -t UTF-8 "$work/windows.cmp") >&2 || true
        fail windows "logs.txt differs from the native program's"
    }
    echo "PASS: compiled by keyboard under Wine, log as the native program's"
fi
echo "PASS: compiled by keyboard, log saved"
