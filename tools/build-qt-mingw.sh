#!/usr/bin/env bash
# Builds what the Windows window program links and Debian ships only as source: a static, release,
# minimal Qt 6 and a static libjpeg-turbo for x86_64-w64-mingw32, from Debian's own source
# packages, with Debian's host Qt tools (moc, uic, rcc) of the same version. Both go into one
# cache folder outside the repository, keyed by the versions and the configuration below, so a
# later run finds them in seconds. Prints that folder as its last line.
set -euo pipefail

cache_root=${BRASSMILL_CACHE:-/var/cache/brassmill}
triplet=x86_64-w64-mingw32

# Only what a Widgets program, its Windows platform plugin and the Qt Test window suites need.
# DirectWrite 3 wants Direct2D's font database; Debian's source drops the wintab headers that
# tablet events need. FreeType brings the offscreen platform plugin (window tests under Wine).
qt_features=(
    -release -static -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-feature-network -no-feature-sql -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-feature-tabletevent -no-feature-vulkan
    -no-direct2d -no-feature-directwrite3 -no-feature-androiddeployqt
    -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -no-gif -qt-harfbuzz -qt-freetype
    -qt-doubleconversion -no-zstd
)
jpeg_options=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    -DCMAKE_BUILD_TYPE=Release)
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)"

# The host tools must be the very version of the source.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
jpeg_version=$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev)
key=$(printf '%s\n' "${qt_features[*]}" "${jpeg_options[*]}" "$toolchain" | sha256sum | cut -c1-12)
upstream() { local v=${1#*:}; echo "${v%%[-+]*}"; }
prefix="$cache_root/mingw-qt$(upstream "$qt_version")-jpeg$(upstream "$jpeg_version")-$key"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# Debian's source packages come from the same registry as its binary ones.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
    ! grep -qs '^deb-src' /etc/apt/sources.list; then
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' \
        >/etc/apt/sources.list.d/brassmill-deb-src.sources
    apt-get update -qq
fi

work=$(mktemp -d /var/tmp/brassmill-mingw.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A folder without the mark is what an interrupted run left: start it again.
rm -rf "$prefix"
mkdir -p "$work/src" "$prefix"
printf '%s\n' "$toolchain" >"$work/toolchain.cmake"
jobs=$(nproc)

cd "$work/src"
apt-get source -qq "qt6-base=$qt_version" "libjpeg-turbo=$jpeg_version" >/dev/null 2>&1

cmake -S "$work"/src/libjpeg-turbo-*/ -B "$work/jpeg" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${jpeg_options[@]}" >/dev/null
cmake --build "$work/jpeg" -j "$jobs" >/dev/null
cmake --install "$work/jpeg" >/dev/null

mkdir "$work/qt"
cd "$work/qt"
"$work"/src/qt6-base-*/configure -prefix "$prefix" -xplatform win32-g++ \
    -qt-host-path /usr "${qt_features[@]}" -- \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/qt-configure.log" 2>&1 ||
    { tail -50 "$work/qt-configure.log" >&2; exit 1; }
cmake --build . -j "$jobs" >"$work/qt-build.log" 2>&1 || { tail -50 "$work/qt-build.log" >&2; exit 1; }
cmake --install . >/dev/null

touch "$prefix/.complete"
echo "$prefix"
