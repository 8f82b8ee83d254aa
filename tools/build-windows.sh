#!/usr/bin/env bash
# Builds the Windows programs into build-windows/bin with mingw-w64: brassmill.exe (the window
# program, one static exe), brassmill-compile.exe, the stand-in compiler and the tests; and the
# release build-windows/brassmill-1.0-win64.zip. The first run on a machine builds Qt and libjpeg
# for Windows from Debian's sources (half an hour or more); later runs find them cached.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# The windows preset reads the libraries' folder from the environment; the window program is asked
# for outright, so a build folder configured before without them gets it too.
BRASSMILL_MINGW_LIBS=$(bash tools/build-qt-mingw.sh | tail -n1)
export BRASSMILL_MINGW_LIBS
cmake --preset windows -DBRASSMILL_WINDOW_PROGRAM=ON >/dev/null
cmake --build --preset windows -j "$(nproc)"
(cd build-windows && cpack -G ZIP >/dev/null)
echo "build-windows/bin/brassmill.exe, build-windows/brassmill-1.0-win64.zip"
