#!/usr/bin/env bash
# `cmake --install` puts the program (stripped), its manual page, its desktop entry with its icon,
# its bash completion and its licence where a Debian system looks for them, and the installed
# program runs.
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"

[[ -x $program ]] || fail "no executable $program"
for file in "$man_page" "$desktop_entry" "$icon" "$completion" "$licence"; do
  [[ -s $file ]] || fail "missing or empty: ${file#"$prefix"/}"
done
leftover=$(grep -l '@SPARKREC_[A-Z_]*@' "$man_page" "$completion" || true)
[[ -z $leftover ]] || fail "template placeholders left in: $leftover"
installed=$(cd "$prefix" && find . -type f ! -name install.log | sort)
expected=$(printf '%s\n' ./bin/sparkrec ./share/applications/sparkrec.desktop \
  ./share/bash-completion/completions/sparkrec ./share/doc/sparkrec/LICENSE \
  ./share/icons/hicolor/scalable/apps/sparkrec.svg ./share/man/man1/sparkrec.1 | sort)
[[ $installed == "$expected" ]] || fail "installed files differ:"$'\n'"$installed"
cmp -s "$licence" "$source_dir/LICENSE" || fail "the installed licence is not the source's LICENSE"

# The build keeps its debug info; the installed program is stripped of it and of its symbols.
sections=$(readelf -S -W "$program")
grep -qE '\.symtab|\.debug_' <<<"$sections" && fail "the installed program is not stripped"

version=$("$program" --version) || fail "installed sparkrec --version failed"
[[ $version == "sparkrec "* ]] || fail "unexpected version line: $version"
(($(program_themes | wc -l) == 12)) || fail "the installed program does not list 12 themes"
finish
