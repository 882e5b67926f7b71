#!/usr/bin/env bash
# The installed bash completion, loaded the way bash-completion loads it, completes options,
# theme names and the other values as a user pressing Tab would see them.
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"

# bash-completion finds completions under every $XDG_DATA_DIRS entry: this one finds ours.
loaded=$(env -i PATH="$PATH" XDG_DATA_DIRS="$prefix/share" bash --norc --noprofile -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion sparkrec &&
   complete -p sparkrec' 2>&1) || fail "bash-completion does not load it: $loaded"

# shellcheck disable=SC1090 # the installed completion
source "$completion"
registered=$(complete -p sparkrec) || fail "sourcing it registers no completion for sparkrec"
function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registered")
[[ -n $function ]] || fail "no completion function in: $registered"

# What Tab offers after the given words; the last word is the one being completed.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" sparkrec "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort
}

lines() { printf '%s\n' "$@" | sort; }

files=$prefix/files
mkdir -p "$files"
touch "$files/shot.png" "$files/runs.csv"

check() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  [[ $got == "$want" ]] || fail "after '$*': offered [${got//$'\n'/ }], want [${want//$'\n'/ }]"
}
check "--theme" sparkrec --the
check "nord" sparkrec --theme n
check "nord" sparkrec --fullscreen --theme = n
check "$(program_themes | sort)" sparkrec --theme ""
check "$(lines solarized-dark solarized-light)" sparkrec --theme sol
check "--selftest" sparkrec --sel
check "$(lines mock run selftest)" sparkrec --logic ""
check "retained" sparkrec --render-mode re
check "--logging" sparkrec --logic run --log
check "" sparkrec --logic run --the
check "" sparkrec --logic mock --
check "" sparkrec --samples ""
check "$files/shot.png" sparkrec --screenshot "$files/sh"
check "$files/runs.csv" sparkrec --logic run --logging "$files/r"
check "$files/runs.csv" sparkrec --pid 1 --save "$files/r"
grep -qx "$$" <<<"$(offers sparkrec --pid "")" || fail "--pid does not offer this shell's pid"
grep -qx "sh" <<<"$(offers sparkrec --cmd s)" || fail "--cmd does not offer commands"

# Every option the program's help names is offered: the common and app options at the top,
# the recorder's and the console options after "--logic run".
top=$(offers sparkrec --)
while read -r option; do
  grep -qx -- "$option" <<<"$top" || fail "'sparkrec --' does not offer $option"
done < <(help_options --help)
after_run=$(offers sparkrec --logic run --)
while read -r option; do
  grep -qx -- "$option" <<<"$after_run" || fail "'sparkrec --logic run --' does not offer $option"
done < <(help_options --logic run --help)
finish
