#!/usr/bin/env bash
# Installs what is missing, builds, and runs a demo compile with the stand-in compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
# build/demo is a program folder with the stand-in as its amxxpc.exe. The log is Windows-1251
# text, as logs.txt holds it; iconv shows it in the terminal's UTF-8.
build/bin/brassmill-compile --program-folder build/demo "$PWD/tools/demo/hello.sma" |
    iconv -f CP1251 -t UTF-8
