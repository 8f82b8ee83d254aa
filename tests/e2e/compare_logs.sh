#!/usr/bin/env bash
# Runs the native driver and the Windows driver (under Wine) on the same inputs, each with its own
# build of the stand-in compiler, and checks that their logs are the same bytes: line splitting,
# log shapes and the compile-time line. Paths, the one thing that differs, are written the same
# way before the comparison. Wine's environment and the locale are the caller's (the test sets
# them); without the native build the check is skipped (status 77).
#   usage: tests/e2e/compare_logs.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail
if [ ! -x "${1:-}/bin/brassmill-compile" ]; then
    echo "SKIPPED: no native build at '${1:-}' (configure with -DBRASSMILL_NATIVE_BUILD=FOLDER)"
    exit 77
fi
native_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
work="$windows_build/log-comparison"
rm -rf "$work"
mkdir -p "$work"

# Each side gets its own tree of the same shape: <side>/<case>/программа с пробелом holds the
# compiler, <side>/<case>/src is the current directory.
program_folder="программа с пробелом"

# prepare SIDE CASE STAND_IN_SETTINGS [COMPILER]: COMPILER is "stand-in" (default), "text"
# (a file that is no program) or "none".
prepare() {
    local side=$1 case=$2 settings=$3 compiler=${4:-stand-in}
    local root="$work/$side/$case" build=$native_build
    [ "$side" = native ] || build=$windows_build
    mkdir -p "$root/src"
    printf '#include <amxmodx>\r\npublic plugin_init() {}\r\n' >"$root/src/test.sma"
    # The side's build lays out a program folder with its stand-in.
    cp -r "$build/stand-in-folder" "$root/$program_folder"
    printf '%b' "$settings" >"$root/$program_folder/stand_in.cfg"
    case $compiler in
        stand-in) ;;
        text) printf 'not a program' >"$root/$program_folder/amxxpc.exe" ;;
        none) rm "$root/$program_folder/amxxpc.exe" ;;
    esac
}

# append SIDE CASE FILE: adds the file to the end of <case>.log with the case's full path
# written as "ROOT/" and, on Windows, every backslash as a slash (the stand-in's own output
# holds none but those of paths).
append() {
    local side=$1 case=$2 file=$3
    local root="$work/$side/$case"
    if [ "$side" = native ]; then
        sed "s|$root/|ROOT/|g" "$file" >>"$work/$side/$case.log"
    else
        local windows_root
        windows_root="Z:$(printf '%s' "$root" | tr / '\\')\\"
        WINDOWS_ROOT="$windows_root" perl -pe 's/\Q$ENV{WINDOWS_ROOT}\E/ROOT\//g; tr{\\}{/}' \
            "$file" >>"$work/$side/$case.log"
    fi
}

# drive SIDE CASE DRIVER-ARGUMENTS...: one driver run in the case's src folder; its standard
# output and its exit status go on to the end of <case>.log.
drive() {
    local side=$1 case=$2
    shift 2
    local root="$work/$side/$case"
    local stdin_file="$work/$side/$case.stdin"
    [ -f "$stdin_file" ] || : >"$stdin_file"
    local status=0
    if [ "$side" = native ]; then
        (cd "$root/src" && "$native_build/bin/brassmill-compile" \
            --program-folder "../$program_folder" "$@" <"$stdin_file") >"$work/$side/out" ||
            status=$?
    else
        (cd "$root/src" && wine "$windows_build/bin/brassmill-compile.exe" \
            --program-folder "../$program_folder" "$@" <"$stdin_file") >"$work/$side/out" ||
            status=$?
    fi
    append "$side" "$case" "$work/$side/out"
    echo "exit status $status" >>"$work/$side/$case.log"
}

# The stand-in sleeps 1.5 s in each compile, so that both builds show "2 sec" whatever the
# cost of starting it (any elapsed time from 1.5 to 2.5 s rounds to 2).
slow='STAND_IN_SLEEP_MS=1500\n'
raw_output='STAND_IN_PRINT=\\xCE\\xF8\\xE8\\xE1\\xEA\\xE0\\r'
raw_output+='lone cr\\rlone lf\\nlf cr\\n\\rcr cr lf\\r\\r\\n'
raw_output+="$(printf 'x%.0s' {1..300})"'\\r\\n\\r\\nlast\\0never\\r\\n\n'
cases=(
    "compiled|${slow}"
    "raw-bytes|${slow}${raw_output}"
    "quiet-four-lines|${slow}STAND_IN_QUIET=1\nSTAND_IN_LINES=4\n"
    "quiet-three-lines|${slow}STAND_IN_QUIET=1\nSTAND_IN_LINES=3\n"
    "failed-compile|${slow}STAND_IN_NO_OUTPUT=1\nSTAND_IN_EXIT=1\n"
    "not-started|"
    "missing-compiler|"
    "pasted|${slow}"
    "short-banner|${slow}STAND_IN_ARGS=1\n"
)

for side in native windows; do
    for entry in "${cases[@]}"; do
        case_name=${entry%%|*}
        settings=${entry#*|}
        compiler=stand-in
        [ "$case_name" = not-started ] && compiler=text
        [ "$case_name" = missing-compiler ] && compiler=none
        prepare "$side" "$case_name" "$settings" "$compiler"
        case $case_name in
            compiled)
                # The second run finds the plugin compiled.
                drive "$side" "$case_name" --save-log test.sma
                drive "$side" "$case_name" test.sma
                append "$side" "$case_name" "$work/$side/$case_name/src/logs.txt"
                ;;
            pasted)
                printf '// Привет\r\npublic plugin_init() {}\n' >"$work/$side/$case_name.stdin"
                drive "$side" "$case_name" --paste "вставка"
                cat "$work/$side/$case_name/$program_folder/вставка.sma" \
                    >>"$work/$side/$case_name.log"
                ;;
            short-banner) drive "$side" "$case_name" --short-banner "" ;;
            *) drive "$side" "$case_name" test.sma ;;
        esac
    done
done

# Why a compiler could not be started is the system's own text, in its own words and language:
# the line is compared up to it.
for side in native windows; do
    for entry in "${cases[@]}"; do
        perl -pi -e 's/(could not be started: ).*?(\r?)$/$1<the system\x27s reason>$2/' \
            "$work/$side/${entry%%|*}.log"
    done
done

failed=0
for entry in "${cases[@]}"; do
    case_name=${entry%%|*}
    if cmp -s "$work/native/$case_name.log" "$work/windows/$case_name.log"; then
        echo "same log bytes: $case_name"
    else
        echo "LOGS DIFFER: $case_name"
        diff <(od -c "$work/native/$case_name.log") <(od -c "$work/windows/$case_name.log") |
            head -20 || true
        failed=1
    fi
done
exit $failed
