#!/usr/bin/env bash
# Peak memory of a recording that lasts until its process ends, by its length: `--until-exit
# --pid` of a sleeping process at a tiny interval, bounded by --samples N only so that the run
# ends. A recording keeps at most 1,000,000 points and merges neighbours in pairs beyond that,
# so its peak RSS grows with the samples up to the bound and stays flat after it, however long
# the run. The last row is the same million samples without --until-exit, whose series and
# report are sized for the count up front: the peer to hold the flat part against.
#
# Usage: bench/until_exit_memory.sh [--build DIR] [--quick]
#   --build DIR  the build with sparkrec and bench/measure_child (default: build)
#   --quick      smaller counts: a check that everything runs, not a measurement
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
counts=(100000 1000000 3000000 10000000)
bounded=1000000
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --quick) counts=(1000 10000); bounded=10000; shift ;;
    *) sed -n '/^# Usage/,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0" >&2; exit 2 ;;
  esac
done
sparkrec=$build/sparkrec
measure=$build/bench/measure_child
[[ -x $sparkrec && -x $measure ]] || { echo "build $build first" >&2; exit 2; }

sleep 100000 &
sleeper=$!
trap 'kill "$sleeper" 2>/dev/null' EXIT

# The points a run of N samples keeps: N up to the bound, else N over the smallest power of two
# that brings it within the bound, rounded up.
points() {
  local n=$1 per=1 limit=1000000
  while (((n + per - 1) / per > limit)); do per=$((per * 2)); done
  echo $(((n + per - 1) / per))
}

row() {
  local label=$1 n=$2
  shift 2
  local user sys rss wall status
  read -r user sys rss wall status < <("$measure" "$sparkrec" "$@" --pid "$sleeper" \
    --interval 0.000001 --samples "$n")
  [[ $status == 0 ]] || { echo "sparkrec ended with $status for $label $n" >&2; exit 1; }
  awk -v label="$label" -v n="$n" -v points="$(points "$n")" -v rss="$rss" -v wall="$wall" \
    -v user="$user" -v sys="$sys" 'BEGIN {
      printf "| %s | %d | %d | %.1f | %.1f | %.1f |\n", label, n, points, rss / 1024, wall,
        (user + sys) * 1e6 / n
    }'
}

echo "| run | samples | points | peak RSS, MiB | wall, s | CPU per sample, µs |"
echo "|---|---:|---:|---:|---:|---:|"
for n in "${counts[@]}"; do row "--until-exit" "$n" --until-exit; done
row "bounded" "$bounded"
