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
mkdir -p "$files/saves"
touch "$files/shot.png" "$files/runs.csv"
# What --save may be given: its three formats in any case, and directories to reach them.
touch "$files/saves/run.csv" "$files/saves/run.JSON" "$files/saves/plot.svg" \
  "$files/saves/plot.png" "$files/saves/notes.txt" "$files/saves/csv" "$files/saves/run.csv.bak"
mkdir -p "$files/saves/older" "$files/saves/older.svg.d"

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
saves=$files/saves
check "$(lines "$saves/run.csv" "$saves/run.JSON" "$saves/plot.svg" "$saves/older" \
  "$saves/older.svg.d")" sparkrec --pid 1 --save "$saves/"
check "$(lines "$saves/plot.svg")" sparkrec --cmd true --save "$saves/p"
check "$(lines "$saves/older" "$saves/older.svg.d")" sparkrec --logic run --save "$saves/o"
check "" sparkrec --pid 1 --save "$saves/n"
check "$saves" sparkrec --pid 1 --save "$files/sa"
# And the Prometheus metrics, for node_exporter's folder.
mkdir -p "$files/textfile"
touch "$files/textfile/build.prom" "$files/textfile/build.prom.txt"
check "$files/textfile/build.prom" sparkrec --cmd true --save "$files/textfile/b"
check "" sparkrec --cmd true --push ""
grep -qx "$$" <<<"$(offers sparkrec --pid "")" || fail "--pid does not offer this shell's pid"

# --cmd offers what /bin/sh can run: programs on PATH and the shell's builtins, not this shell's
# functions (bash-completion defines many, such as __expand_tilde_by_ref).
# shellcheck disable=SC2317 # never called: only its name matters
sparkrec_test_function() { :; }
commands=$(offers sparkrec --cmd s)
grep -qx "sh" <<<"$commands" || fail "--cmd does not offer sh"
grep -qx "set" <<<"$commands" || fail "--cmd does not offer the builtin set"
grep -qx "sparkrec_test_function" <<<"$commands" && fail "--cmd offers the shell function"
unset -f sparkrec_test_function
# Under bash-completion, which brings its own "__" functions, none of them is offered (commands
# on PATH may start with "__" too).
# shellcheck disable=SC2016 # expanded by that bash
offered_functions=$(env -i PATH="$PATH" bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion && source "$1" || exit 1
  declare -F __expand_tilde_by_ref >/dev/null || { echo "no function __expand_tilde_by_ref"; exit 1; }
  COMP_WORDS=(sparkrec --cmd __) COMP_CWORD=2
  _sparkrec sparkrec __ --cmd
  for offered in "${COMPREPLY[@]}"; do declare -F "$offered"; done
  exit 0' bash "$completion" 2>&1) || fail "--cmd under bash-completion: $offered_functions"
[[ -z $offered_functions ]] || fail "--cmd offers shell functions:"$'\n'"$offered_functions"
[[ $(offers sparkrec --cmd sh | grep -cx sh) == 1 ]] || fail "--cmd offers sh more than once"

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
