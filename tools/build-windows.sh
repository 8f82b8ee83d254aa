#!/usr/bin/env bash
# Builds the Windows programs into build-windows/bin with mingw-w64: brassmill.exe (the window
# program, one static exe), brassmill-compile.exe, the stand-in compiler and the tests; and the
# release build-windows/brassmill-1.0-win64.zip. The first run on a machine builds Qt and libjpeg
# for Windows from Debian's sources (half an hour or more); later runs find them cached.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
libs=$(bash tools/build-qt-mingw.sh | tail -n1)
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DBRASSMILL_MINGW_LIBS="$libs" >/dev/null
cmake --build build-windows -j "$(nproc)"
(cd build-windows && cpack -G ZIP >/dev/null)
echo "build-windows/bin/brassmill.exe, build-windows/brassmill-1.0-win64.zip"
