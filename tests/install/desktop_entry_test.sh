#!/usr/bin/env bash
# The installed desktop entry is valid, starts the window mode of the installed program and names
# the icon installed in the hicolor theme, an SVG a renderer can draw.
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"

report=$(desktop-file-validate "$desktop_entry" 2>&1) || fail "desktop-file-validate failed"
[[ -z $report ]] || fail "desktop-file-validate reports:"$'\n'"$report"
exec_line=$(sed -n 's/^Exec=//p' "$desktop_entry")
# No arguments: anything left for the recorder would run the console mode instead of the window.
[[ $exec_line == sparkrec ]] || fail "Exec is '$exec_line', want the bare program"
[[ -x $prefix/bin/$exec_line ]] || fail "Exec names no installed program"
grep -qx 'Terminal=false' "$desktop_entry" || fail "the window needs no terminal"
icon_name=$(sed -n 's/^Icon=//p' "$desktop_entry")
[[ $icon_name == sparkrec ]] || fail "Icon is '$icon_name', want the theme icon sparkrec"
[[ -s $prefix/share/icons/hicolor/scalable/apps/$icon_name.svg ]] ||
  fail "no $icon_name.svg in the hicolor theme"
if command -v rsvg-convert >/dev/null; then
  rsvg-convert -w 48 "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" -o "$prefix/icon.png" ||
    fail "rsvg-convert cannot draw the icon"
fi
finish
