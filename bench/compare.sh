#!/usr/bin/env bash
# What sampling one process costs, whole process against whole process: sparkrec against
# pidstat, a psutil loop and the floor (bench/proc_floor.c: a bare loop on an absolute
# clock_nanosleep grid that only preads stat and statm, kept open), all sampling the same
# sleeping process at the same rate, at the same time.
#
# CPU per sample is the user + system time of a run of many samples minus that of a run of few,
# divided by the difference in samples, so that start-up (exec, loading Python and psutil) does
# not count; the whole run of many samples is shown as well. Each figure is the median of
# several rounds. The machine's noise hits every sampler alike, so the ratios say more than the
# times. Every sample includes waking up from the sleep between samples, which costs about the
# same for every sampler.
#
# sparkrec and the floor are compared at 0.001, 0.01, 0.1 and 1 s; pidstat takes whole seconds
# only, so it is compared at 1 s, and the psutil loop at 0.01 s.
#
# Usage: bench/compare.sh [--build DIR] [--rounds N] [--quick] [--sparkrec LABEL=PATH]...
#   --build DIR            the build with sparkrec and bench/ (default: build)
#   --rounds N             rounds to take the median of (default 3)
#   --quick                fewer samples: a check that everything runs, not a measurement
#   --sparkrec LABEL=PATH  another sparkrec binary to measure alongside (repeatable)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
rounds=3
# Each rate with the sample counts of its short and long runs.
rates=(0.001 0.01 0.1 1)
counts=("1000 10000" "200 2000" "20 200" "2 32")
extra=()
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --quick) counts=("50 300" "20 120" "3 13" "1 3"); rounds=1; shift ;;
    --sparkrec) extra+=("$2"); shift 2 ;;
    *) sed -n '/^# Usage/,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0" >&2; exit 2 ;;
  esac
done

# The peers, installed the same way as everything else the project needs.
python=/usr/bin/python3
have_peers() { command -v pidstat >/dev/null && "$python" -c 'import psutil' 2>/dev/null; }
if ! have_peers; then
  if [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; then
    scripts/install-deps.sh bench
  fi
  if ! have_peers; then
    echo "compare.sh: missing pidstat (Debian sysstat) or psutil (python3-psutil);" \
      "scripts/install-deps.sh bench installs them" >&2
    exit 1
  fi
fi
for tool in "$build/sparkrec" "$build/bench/measure_child" "$build/bench/proc_floor"; do
  if [[ ! -x $tool ]]; then
    echo "compare.sh: $tool is not built (cmake --preset default && cmake --build --preset default)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sparkrec-compare.XXXXXX")
mkdir "$work/errors"
# The target outlives the rounds, and ends by itself should this script be killed outright.
longest=0
for i in "${!rates[@]}"; do
  longest=$(awk -v a="$longest" -v n="${counts[i]##* }" -v r="${rates[i]}" \
    'BEGIN { t = n * r; print (t > a ? t : a) }')
done
lifetime=$(awk -v r="$rounds" -v l="$longest" 'BEGIN { printf "%d", r * (l + 30) }')
sleep "$lifetime" &
target=$!
trap 'kill "$target" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Samplers, one a line: rate index|label|command, where the command's @N is the sample count.
# The target and the interval are filled in here. What the samplers write to standard error goes
# to a file, so that no sparkrec draws its progress line on the terminal this script runs in,
# except the one given a terminal of its own (measure_child --stderr-pty). The floor comes first
# at every rate: the other figures are put against it.
samplers=()
add() { samplers+=("$1|$2|$3"); }
for rate in "${!rates[@]}"; do
  interval=${rates[rate]}
  add "$rate" "floor: stat+statm pread" "$build/bench/proc_floor $target $interval @N"
  add "$rate" "sparkrec" "$build/sparkrec --pid $target --interval $interval --samples @N"
  # The same with its standard error on a terminal, which gets the live progress line.
  add "$rate" "sparkrec, line on a terminal" \
    "--stderr-pty 120 $build/sparkrec --pid $target --interval $interval --samples @N"
  for labelled in "${extra[@]}"; do
    add "$rate" "${labelled%%=*}" "${labelled#*=} --pid $target --interval $interval --samples @N"
  done
  if [[ $interval == 0.01 ]]; then
    add "$rate" "psutil loop" "$python bench/psutil_loop.py $target $interval @N"
  elif [[ $interval == 1 ]]; then
    add "$rate" "pidstat -u -r" "pidstat -p $target -u -r $interval @N"
  fi
done

# One round: every sampler at both of its counts, all running at once.
run_round() {
  local round=$1 entry rate label command count index=0
  local -a running=()
  for entry in "${samplers[@]}"; do
    IFS='|' read -r rate label command <<<"$entry"
    for count in ${counts[rate]}; do
      # shellcheck disable=SC2086 # the command is split into words on purpose
      LC_ALL=C TERM=xterm "$build/bench/measure_child" ${command//@N/$count} \
        >"$work/$index.$count.$round" 2>"$work/errors/$index.$count.$round" &
      running+=($!)
    done
    index=$((index + 1))
  done
  wait "${running[@]}"
}

echo "sampling pid $target (sleep); $rounds round(s); each round runs every sampler at once" >&2
for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds..." >&2
  run_round "$round"
done

# The median of numbers given one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The median CPU seconds (user + system) and peak RSS of one sampler at one count.
cpu_of() { cat "$work/$1.$2".* | awk '{ print $1 + $2 }' | median; }
rss_of() { cat "$work/$1.$2".* | awk '{ print $3 }' | median; }

table() {
  local rate=$1 interval entry r label command index=0 low high
  interval=${rates[rate]}
  low=${counts[rate]%% *}
  high=${counts[rate]##* }
  local -a labels=() per_sample=() whole=() rss=()
  for entry in "${samplers[@]}"; do
    IFS='|' read -r r label command <<<"$entry"
    if [[ $r == "$rate" ]]; then
      local cpu_low cpu_high
      cpu_low=$(cpu_of $index "$low")
      cpu_high=$(cpu_of $index "$high")
      labels+=("$label")
      per_sample+=("$(awk -v a="$cpu_low" -v b="$cpu_high" -v n=$((high - low)) \
        'BEGIN { printf "%.2f", (b - a) / n * 1e6 }')")
      whole+=("$(awk -v b="$cpu_high" 'BEGIN { printf "%.1f", b * 1e3 }')")
      rss+=("$(awk -v k="$(rss_of $index "$high")" 'BEGIN { printf "%.1f", k / 1024 }')")
    fi
    index=$((index + 1))
  done
  local floor=${per_sample[0]} own=${per_sample[1]} i
  echo
  echo "Every $interval s, runs of $low and $high samples (CPU of run, peak RSS: the run of $high):"
  echo
  printf '| %-28s | %14s | %8s | %11s | %11s | %8s |\n' sampler "CPU per sample" "vs floor" \
    "vs sparkrec" "CPU of run" "peak RSS"
  printf '|%s|%s:|%s:|%s:|%s:|%s:|\n' "$(printf -- '-%.0s' {1..30})" \
    "$(printf -- '-%.0s' {1..15})" "$(printf -- '-%.0s' {1..9})" "$(printf -- '-%.0s' {1..12})" \
    "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..9})"
  for i in "${!labels[@]}"; do
    printf '| %-28s | %11s µs | %7sx | %10sx | %8s ms | %5s MB |\n' "${labels[i]}" \
      "${per_sample[i]}" \
      "$(awk -v a="${per_sample[i]}" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="${per_sample[i]}" -v b="$own" 'BEGIN { printf "%.2f", a / b }')" \
      "${whole[i]}" "${rss[i]}"
  done
}

echo "CPU per sample: user + system time, (many - few) / (difference in samples), median of" \
  "$rounds round(s); target: a sleeping process; $(nproc) processors, kernel $(uname -r)"
for rate in "${!rates[@]}"; do table "$rate"; done
