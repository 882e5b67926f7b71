#!/usr/bin/env bash
# Every `sparkrec ...` line of the README's usage section runs, by the installed program on PATH,
# and ends with the status the README gives it; so an example that stops working fails here.
# Lines are found, not listed: a new example is run as soon as it is written. Only what a test
# cannot wait for is changed, the same way for every line:
#   - the process 1234 is a sleep started here;
#   - a recording (--pid, --cmd) takes 2 samples 0.05 s apart, its count and interval cut or
#     added (a --cmd line keeps its count: its command ends by itself here);
#   - the window's examples run on a private Xvfb and end by a screenshot, one added where the
#     line has none, and the screenshot must be a PNG;
#   - each line runs in a scratch directory holding the source tree's folders (for commands that
#     compile a source), an empty docs/ and a Makefile whose targets do next to nothing (for
#     "make -j4").
# A --save file must be there afterwards, the console example's shown output must be in what the
# program prints, and nothing a line started may outlive it. A line that cannot be run so (a
# placeholder such as FILE or PID left in it) fails, unless it is in `skipped` with the reason.
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"

readme=$source_dir/README.md
# Lines that are not run, each with the reason, as the README writes them (comment and all).
declare -A skipped=()
# The status of each example whose documented exit code is not 0 (see the README's exit codes).
declare -A expected_status=()

command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb (Debian package xvfb) for the window's examples"; exit 77; }

# Whatever a line starts carries this in its environment, so a leftover is found and ended.
tag="SPARKREC_README_EXAMPLE=$$"
tagged() {
  grep -lsaxF "$tag" --null-data /proc/[0-9]*/environ 2>/dev/null | sed 's|/proc/\([0-9]*\)/.*|\1|' |
    grep -vx "$$" || true
}
sleeper=""
xvfb=""
# Ends what the test started; the status of the test stays the one it exits with.
cleanup() {
  local pid
  for pid in $sleeper $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for pid in $(tagged); do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$prefix"
}
trap cleanup EXIT

work=$prefix/work
mkdir -p "$work/docs"

# A private X server on a free display: Xvfb picks the display and writes its number to fd 3.
# -noreset: a server resets when its last client leaves, and under load the next example could
# come while it still did and find no display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$prefix/display" >"$prefix/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 300); do
  [[ -s $prefix/display ]] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
[[ -s $prefix/display ]] || { cat "$prefix/xvfb.log" >&2; fail "Xvfb reported no display"; finish; }
display=:$(head -n 1 "$prefix/display")

# The process the examples sample, started before them.
env "$tag" sleep 600 &
sleeper=$!

# The examples of the usage section, one a line (continuation lines joined), each after the
# title of its subsection and a tab; the console example's shown output in $prefix/shown.
sed -n '/^## Usage$/,/^## /p' "$readme" | awk -v shown="$prefix/shown" '
  /^### / { section = substr($0, 5); next }
  prompt && /^    / { print substr($0, 5) > shown; next }
  { prompt = 0 }
  joining { more = $0; sub(/^ +/, "", more); line = line " " more }
  !joining && /^    (\$ )?sparkrec( |$)/ { line = $0; sub(/^    (\$ )?/, "", line); prompt = /^    \$ / }
  (joining || line != "") {
    if (line ~ /\\$/) { sub(/ *\\$/, "", line); joining = 1; next }
    print section "\t" line; line = ""; joining = 0
  }' >"$prefix/examples"
[[ -s $prefix/examples ]] || fail "no sparkrec line found in the README's usage section"

# A tiny build for the make examples; its targets take next to no time.
printf 'all: one two\none two:\n\t@true\n' >"$work/Makefile"
for entry in "$source_dir"/*/; do
  name=$(basename "$entry")
  [[ $name == build* || $name == docs ]] || ln -s "$entry" "$work/$name"
done

used_skips=()
while IFS=$'\t' read -r section line; do
  [[ -n $line ]] || continue
  if [[ -n ${skipped[$line]+set} ]]; then
    echo "skipped: $line (${skipped[$line]})"
    used_skips+=("$line")
    continue
  fi
  # The words as the shell reads them, its comment dropped, without globbing.
  set -f
  eval "words=( $line"$'\n'")" 2>/dev/null || { set +f; fail "not a shell command line: $line"; continue; }
  set +f

  # The changes that make it quick, the same for every line.
  recording=0 has_samples=0 has_interval=0 screenshot="" save=""
  for ((i = 1; i < ${#words[@]}; i++)); do
    case ${words[i]} in
      --pid | --cmd) recording=1 ;;
    esac
  done
  for ((i = 1; i < ${#words[@]}; i++)); do
    [[ ${words[i]} == 1234 ]] && words[i]=$sleeper
    ((i + 1 < ${#words[@]})) || continue
    case ${words[i]} in
      --samples) ((recording)) && words[i + 1]=2 && has_samples=1 ;;
      --interval) ((recording)) && words[i + 1]=0.05 && has_interval=1 ;;
      --screenshot) screenshot=${words[i + 1]} ;;
      --save) save=${words[i + 1]} ;;
    esac
  done
  if [[ " ${words[*]} " == *" --pid "* ]]; then
    ((has_samples)) || words+=(--samples 2)
    ((has_interval)) || words+=(--interval 0.05)
  fi
  if [[ $section == "Window mode" && -z $screenshot ]]; then
    screenshot=example.png
    words+=(--screenshot "$screenshot")
  fi
  placeholder=$(printf '%s\n' "${words[@]:1}" | grep -m 1 -E '^[A-Z][A-Z_]*$|\.\.\.' || true)
  if [[ -n $placeholder ]]; then
    fail "cannot run '$line': it holds $placeholder (list it in skipped, with the reason)"
    continue
  fi

  for made in "$screenshot" "$save"; do [[ -z $made ]] || rm -f "${work:?}/$made"; done
  want=${expected_status[$line]:-0}
  status=0
  (cd "$work" && exec env "$tag" DISPLAY="$display" PATH="$prefix/bin:$PATH" \
    timeout --kill-after=10 120 "${words[@]}" </dev/null >"$prefix/out" 2>"$prefix/err") || status=$?
  echo "ran ($status): ${words[*]}"
  if ((status != want)); then
    fail "'$line' ended with $status, not $want:"$'\n'"$(head -n 5 "$prefix/err")"
  fi
  leftover=$(tagged | grep -vx "$sleeper" || true)
  if [[ -n $leftover ]]; then
    fail "'$line' left processes running: $(tr '\n' ' ' <<<"$leftover")"
    for pid in $leftover; do kill -KILL "$pid" 2>/dev/null; done
  fi
  if [[ -n $screenshot ]] && ! head -c 8 "$work/$screenshot" 2>/dev/null | cmp -s - <(printf '\x89PNG\r\n\x1a\n'); then
    fail "'$line' wrote no PNG screenshot $screenshot"
  fi
  [[ -z $save || -s $work/$save ]] || fail "'$line' saved no $save"
  # The console example: its shown lines ("..." for those left out) come out, in their order.
  if [[ $line == "${words[0]} --logic mock" && -s $prefix/shown ]]; then
    missing=$(awk 'NR == FNR { if ($0 != "...") want[++n] = $0; next }
                   at < n && $0 == want[at + 1] { at++ }
                   END { if (at < n) print want[at + 1] }' "$prefix/shown" "$prefix/out")
    [[ -z $missing ]] || fail "'$line' does not print the README's line: $missing"
  fi
done <"$prefix/examples"

for line in "${!skipped[@]}"; do
  printf '%s\n' "${used_skips[@]}" | grep -qxF -- "$line" ||
    fail "skipped names a line the README no longer has: $line"
done
finish
