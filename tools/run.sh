#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window program build/bin/brassmill. Its program
# folder is build/bin, where the real amxxpc.exe belongs (with its library and include folder, see
# the README); until one is put there the stand-in compiler takes its place, with a library file
# and the demo's include folder beside it (as the build lays them out in build/stand-in-folder),
# so a compile shows something.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native
if [ ! -e build/bin/amxxpc.exe ] && [ ! -L build/bin/amxxpc.exe ]; then
    cp -rn build/stand-in-folder/. build/bin/  # the real library or includes stay if there
    echo "build/bin/amxxpc.exe is Brassmill's stand-in, not the AMX Mod X compiler: put the real"
    echo "compiler in its place (README: \"The program folder for the real compiler\")."
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/bin/brassmill
fi
# No display: compile the demo plugin with the command-line driver instead, in the program
# folder build/demo. The log is Windows-1251 text, as logs.txt holds it; iconv shows it in UTF-8.
echo "No display to show the window on; compiling the demo plugin with the driver instead." >&2
build/bin/brassmill-compile --program-folder build/demo "$PWD/tests/stand_in/demo/hello.sma" |
    iconv -f CP1251 -t UTF-8
