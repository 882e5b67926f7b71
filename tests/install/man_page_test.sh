#!/usr/bin/env bash
# The installed manual page renders without a single warning, and it documents every option the
# program's help names, every theme it lists, the environment, the logs, the exit codes and the
# licence.
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"

warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1) || fail "groff failed"
[[ -z $warnings ]] || fail "groff warns:"$'\n'"$warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$man_page" 2>"$prefix/man.err") ||
  fail "man -l failed"
[[ ! -s $prefix/man.err ]] || fail "man -l warns:"$'\n'"$(cat "$prefix/man.err")"

for section in NAME SYNOPSIS DESCRIPTION MODES OPTIONS THEMES ENVIRONMENT FILES "EXIT STATUS" \
  EXAMPLES COPYRIGHT "SEE ALSO"; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
# Options are written \-\- in the source, so that they render as plain hyphens.
while read -r option; do
  grep -qF -- "${option//-/\\-}" "$man_page" || fail "option $option is not documented"
done < <(program_options)
themes_section=$(sed -n '/^THEMES$/,/^ENVIRONMENT$/p' <<<"$text")
while read -r theme; do
  grep -qE "^ +$theme( |$)" <<<"$themes_section" || fail "theme $theme is not in THEMES"
done < <(program_themes)
for needle in QUILLKIT_THEME QUILLKIT_RENDER_MODE QUILLKIT_ROUNDED QUILLKIT_NO_CACHE \
  "timestamp,app,event,process_count,procs_running" \
  "timestamp,app,event,processes_total,processes_running,processes_sleeping,processes_zombie,threads_total" \
  "$("$program" --version)" "129, 130, 131, 143" "141"; do
  grep -qF -- "$needle" <<<"$text" || fail "the page does not mention $needle"
done
# The recorder reads the resident set from statm, as FILES and the README say.
description=$(sed -n '/^DESCRIPTION$/,/^MODES$/p' <<<"$text" | tr -s ' \n' '  ')
grep -qF 'resident set size from the second field of /proc/PID/statm' <<<"$description" ||
  fail "DESCRIPTION does not say the resident set comes from /proc/PID/statm"
# The licence of LICENSE, with its copyright line; the words as one line, without justification.
copyright=$(sed -n '/^COPYRIGHT$/,/^SEE ALSO$/p' <<<"$text" | tr -s ' \n' '  ')
for needle in "$(sed -n 's/^Copyright (c)/Copyright ©/p' "$source_dir/LICENSE")" "MIT licence"; do
  grep -qF -- "$needle" <<<"$copyright" || fail "COPYRIGHT does not say $needle"
done
finish
