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
# The project's own toolchain file, so the libraries and the programs are built alike. The key
# follows the compilers' versions rather than the file's text: its test settings do not touch the
# libraries, and a change there must not cost a rebuild of Qt.
toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake"
compilers="$($triplet-gcc-posix --version | head -n1) $($triplet-g++-posix --version | head -n1)"

# The host tools must be the very version of the source.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
jpeg_version=$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev)
key=$(printf '%s\n' "${qt_features[*]}" "${jpeg_options[*]}" "$compilers" | sha256sum | cut -c1-12)
upstream() { local v=${1#*:}; echo "${v%%[-+]*}"; }
prefix="$cache_root/mingw-qt$(upstream "$qt_version")-jpeg$(upstream "$jpeg_version")-$key"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# Debian's source packages come from the same registry as its binary ones: each Debian entry of
# the machine's apt sources is repeated for deb-src (same addresses, suites and components), so a
# qt6-base from bookworm-updates or bookworm-security finds its source too.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
    ! grep -rqs '^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    for sources in /etc/apt/sources.list.d/*.sources; do
        [ -f "$sources" ] && [ "${sources##*/}" != brassmill-deb-src.sources ] || continue
        # deb822 stanzas: those of type deb whose addresses are Debian's archive.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*debian/ {
                sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$sources"
    done >/etc/apt/sources.list.d/brassmill-deb-src.sources
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$list" ] || continue
        sed -n 's/^deb\([[:space:]].*debian.*\)$/deb-src\1/p' "$list"
    done >/etc/apt/sources.list.d/brassmill-deb-src.list
    apt-get update -qq
fi

work=$(mktemp -d /var/tmp/brassmill-mingw.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A folder without the mark is what an interrupted run left: start it again.
rm -rf "$prefix"
mkdir -p "$work/src" "$prefix"
jobs=$(nproc)

cd "$work/src"
apt-get source -qq "qt6-base=$qt_version" "libjpeg-turbo=$jpeg_version" >/dev/null 2>&1

cmake -S "$work"/src/libjpeg-turbo-*/ -B "$work/jpeg" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBRASSMILL_LIBRARY_BUILD=ON -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${jpeg_options[@]}" >/dev/null
cmake --build "$work/jpeg" -j "$jobs" >/dev/null
cmake --install "$work/jpeg" >/dev/null

mkdir "$work/qt"
cd "$work/qt"
"$work"/src/qt6-base-*/configure -prefix "$prefix" -xplatform win32-g++ \
    -qt-host-path /usr "${qt_features[@]}" -- \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBRASSMILL_LIBRARY_BUILD=ON \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/qt-configure.log" 2>&1 ||
    { tail -50 "$work/qt-configure.log" >&2; exit 1; }
cmake --build . -j "$jobs" >"$work/qt-build.log" 2>&1 || { tail -50 "$work/qt-build.log" >&2; exit 1; }
cmake --install . >/dev/null

touch "$prefix/.complete"
echo "$prefix"
