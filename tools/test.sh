#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in the three builds of CMakePresets.json:
# the native build's tests and its Debian package, then the core's tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with short fuzz passes (clang), then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"
# The package a Debian user installs, unpacked into a throwaway root and checked there.
(cd build && cpack -G DEB >/dev/null)
bash tools/check-package.sh build/brassmill_*.deb

# A plain configure with Unix Makefiles, no preset, as a user would build; one small target is
# enough to catch a build step that writes where Make has made no folder.
cmake -S . -B build-make >/dev/null
cmake --build build-make --target brassmill_menu_icons >/dev/null

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# The Windows build (mingw-w64; Qt and libjpeg for Windows built from Debian's sources on the first
# run and cached): the window program, the driver, the core tests, the driver's end-to-end tests
# and the program icon, run under Wine in a prefix inside the build folder and a Russian locale
# (ANSI code page 1251); then the native and the Windows driver's logs compared byte for byte,
# and the Windows window program driven by key presses on Xvfb beside the native one.
locale -a | grep -qix 'ru_RU.utf8' || localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
locale -a | grep -qix 'en_US.utf8' || localedef -i en_US -f UTF-8 en_US.UTF-8  # code page 1252
bash tools/build-windows.sh
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1  # the first start makes the prefix
# One server, and Wine's own background programs started once with no pipe of ours: started by a
# test program instead, they would hold its output open until they end, seconds later.
wineserver -w
wineserver -p
trap 'wineserver -k || true' EXIT
wineboot >/dev/null 2>&1
# One test program at a time (the preset says so): Wine's process starts grow unreliable when two
# suites start children at once on a small machine.
ctest --preset windows
bash tools/compare-logs.sh build build-windows
bash tests/e2e/keyboard_compile.sh build/bin build-windows/bin
bash tests/e2e/narrow_paths.sh build-windows/bin
