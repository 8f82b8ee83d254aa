#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the main build's tests, then the core's
# tests under AddressSanitizer and UndefinedBehaviorSanitizer with short fuzz passes (clang).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja \
    -DBRASSMILL_SANITIZE=ON -DBRASSMILL_FUZZ=ON -DBRASSMILL_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
