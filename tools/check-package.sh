#!/usr/bin/env bash
# Checks the Debian package as a user gets it: its dependencies resolve and name the window
# program's libraries and font, on amd64 it recommends the 32-bit C library, it holds the
# programs, the menu entry and its icons, the menu entry validates, and, unpacked into a
# throwaway root, the driver runs and the menu entry's command starts the window program
# (offscreen).
#   usage: tools/check-package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
fail() {
    echo "check-package: $*" >&2
    exit 1
}

depends=$(dpkg-deb --field "$deb" Depends)
for needed in fonts-liberation2 libqt6widgets6 libjpeg62-turbo; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# The compiler of AMX Mod X's distribution is a 32-bit program: on amd64 the package recommends
# the 32-bit C library it runs with.
if [ "$(dpkg-deb --field "$deb" Architecture)" = amd64 ]; then
    recommends=$(dpkg-deb --field "$deb" Recommends)
    grep -Eq "(^|, )libc6-i386( |,|$)" <<<"$recommends" ||
        fail "Recommends lacks libc6-i386: $recommends"
fi
# What apt would do with it here; Debug::NoLocking, so another apt run cannot fail the check.
apt-get install -s -o Debug::NoLocking=1 "$deb" >/dev/null || fail "apt cannot install $deb"

icons=()
for size in 16 24 32 48 64 72 96 128; do
    icons+=("usr/share/icons/hicolor/${size}x${size}/apps/brassmill.png")
done
files=(usr/bin/brassmill usr/bin/brassmill-compile usr/libexec/brassmill/brassmill
    usr/libexec/brassmill/brassmill-compile usr/share/applications/brassmill.desktop
    usr/share/doc/brassmill/README.md usr/share/doc/brassmill/docs/design.md
    usr/share/doc/brassmill/resources/README.md "${icons[@]}")
contents=$(dpkg-deb --contents "$deb")
for file in "${files[@]}"; do
    grep -q " \./$file\( \|$\)" <<<"$contents" || fail "the package lacks /$file"
done
grep -v ' root/root ' <<<"$contents" && fail "files not owned by root"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
desktop="$root/usr/share/applications/brassmill.desktop"
desktop-file-validate "$desktop" || fail "the menu entry does not validate"
for size in 16 24 32 48 64 72 96 128; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/brassmill.png"
    file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "$png: $(file -b "$png")"
done

# The driver through its link, in a program folder without a compiler.
mkdir "$root/program folder"
# No compiler means no plugin: exit status 3.
status=0
log=$("$root/usr/bin/brassmill-compile" --program-folder "$root/program folder" x.sma) || status=$?
[ "$status" -eq 3 ] || fail "the driver ended with status $status"
grep -q '^// Could not find amxxpc.exe' <<<"$log" || fail "the driver said: $log"

# The menu entry's command, as the menu starts it: it must still be running after 3 seconds, from
# a program folder of the user's own.
command=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/$command" ] || fail "the menu entry runs $command, which is not in /usr/bin"
status=0
HOME="$root/home" XDG_DATA_HOME='' QT_QPA_PLATFORM=offscreen \
    timeout 3 "$root/usr/bin/$command" >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "$command ended with status $status instead of running"
[ -x "$root/home/.local/share/brassmill/brassmill" ] || fail "no program folder in the user's home"
echo "check-package: $(basename "$deb") is sound"
