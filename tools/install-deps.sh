#!/usr/bin/env bash
# Installs what building and testing Brassmill needs on Debian 12, skipping what is there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    clang libclang-rt-14-dev      # sanitizers and libFuzzer for the core's checks
    libgtest-dev
    libjpeg-dev
    qt6-base-dev                  # the window program and its Qt tests
    qt6-translations-l10n         # Qt's own texts in Russian and Ukrainian, built into it
    libfontconfig-dev             # its fonts are read ahead while it starts
    fonts-liberation2             # the window font where "MS Sans Serif" is missing
    xvfb xdotool x11-utils        # the end-to-end test drives the program on a real X server
    libx11-dev libxdamage-dev     # the start-up benchmark watches the window map and paint
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest  # the Windows build
    wine64 wine locales           # its tests run under Wine, in a Russian locale
    dpkg-dev                      # apt-get source for Windows' Qt; dpkg-shlibdeps for the package
    librsvg2-bin imagemagick libjpeg-turbo-progs icoutils  # tools/make-pictures.sh; icotool
    desktop-file-utils file       # the package check: the menu entry, the icons
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locales the Windows tests run Wine in: Russian (ANSI code page 1251, as on the systems the
# program is for) and, for paths a narrow code page cannot spell, English (code page 1252).
locale -a | grep -qix 'ru_RU.utf8' || localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
locale -a | grep -qix 'en_US.utf8' || localedef -i en_US -f UTF-8 en_US.UTF-8
