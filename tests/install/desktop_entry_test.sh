#!/usr/bin/env bash
# The installed desktop entry is valid and starts the window mode of the installed program.
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"

report=$(desktop-file-validate "$desktop_entry" 2>&1) || fail "desktop-file-validate failed"
[[ -z $report ]] || fail "desktop-file-validate reports:"$'\n'"$report"
exec_line=$(sed -n 's/^Exec=//p' "$desktop_entry")
# No arguments: anything left for the recorder would run the console mode instead of the window.
[[ $exec_line == sparkrec ]] || fail "Exec is '$exec_line', want the bare program"
[[ -x $prefix/bin/$exec_line ]] || fail "Exec names no installed program"
grep -qx 'Terminal=false' "$desktop_entry" || fail "the window needs no terminal"
finish
