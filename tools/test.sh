#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in the three builds of CMakePresets.json:
# the native build's tests and its Debian package, a plain Makefiles configure, the core's tests
# under AddressSanitizer and UndefinedBehaviorSanitizer with short fuzz passes (clang), then the
# Windows build's tests under Wine (after the native build, which some of them compare with).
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
# run and cached). Its tests start and stop Wine themselves.
bash tools/build-windows.sh
ctest --preset windows
