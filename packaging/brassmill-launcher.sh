#!/bin/sh
# Starts the window program from a program folder of the user's own. The program keeps the
# compiler, the source copies, compile.dat and "compiled" beside its executable, and /usr is not
# the user's to write: so the installed program is copied into ~/.local/share/brassmill (again
# after each upgrade), where the user puts amxxpc.exe, and started from there.
set -e
installed="$(dirname "$(readlink -f "$0")")/../libexec/brassmill/brassmill"
folder="${XDG_DATA_HOME:-$HOME/.local/share}/brassmill"
mkdir -p "$folder"
if ! cmp -s "$installed" "$folder/brassmill"; then
    copy=$(mktemp "$folder/.brassmill.XXXXXX")
    cp "$installed" "$copy"
    chmod 755 "$copy"
    mv -f "$copy" "$folder/brassmill"
fi
exec "$folder/brassmill"
