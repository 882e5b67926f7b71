#!/usr/bin/env bash
# Peak memory of a recording that lasts until its process ends, by its length, and where it
# goes: `--until-exit --pid` of a sleeping process at 1 µs, bounded by --samples N only so that
# the run ends (the issue's endless run stopped after N samples). A recording keeps at most
# 1,000,000 points and merges neighbours in pairs beyond that; its report has a line per point
# and rows fitted to 80 columns (standard output is a pipe here).
#
# Beside each run's peak RSS: the points it holds while sampling (44 bytes each: five 8-byte
# series and the process count), the report it writes (measured: the bytes that reached the
# pipe), and the floor, the same program taking one sample. While sampling the points are all
# there is; at the end the lines are made from the CPU and RSS figures alone (16 bytes a point),
# the other series let go first, into a text reserved once at its exact size. The last row is a
# million samples without --until-exit, whose series and report are sized for the count up
# front: the peer to hold the rest against.
#
# Usage: bench/until_exit_memory.sh [--build DIR] [--quick]
#   --build DIR  the build with sparkrec and bench/measure_child (default: build)
#   --quick      smaller counts: a check that everything runs, not a measurement
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
counts=(1000000 10000000 30000000)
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
bytes_file=$(mktemp)
trap 'kill "$sleeper" 2>/dev/null; rm -f "$bytes_file"' EXIT

# The points a run of N samples keeps: N up to the bound, else N over the smallest power of two
# that brings it within the bound, rounded up.
points() {
  local n=$1 per=1 limit=1000000
  while (((n + per - 1) / per > limit)); do per=$((per * 2)); done
  echo $(((n + per - 1) / per))
}

# wait4 gives the largest peak of the shell's tree: sparkrec's, far above the shell's and wc's.
row() {
  local label=$1 n=$2
  shift 2
  local user sys rss wall status
  read -r user sys rss wall status < <("$measure" sh -c '"$@" | wc -c > "$0"' "$bytes_file" \
    "$sparkrec" "$@" --pid "$sleeper" --interval 0.000001 --samples "$n")
  [[ $status == 0 ]] || { echo "sparkrec ended with $status for $label $n" >&2; exit 1; }
  awk -v label="$label" -v n="$n" -v points="$(points "$n")" -v rss="$rss" -v wall="$wall" \
    -v user="$user" -v sys="$sys" -v bytes="$(cat "$bytes_file")" 'BEGIN {
      printf "| %s | %d | %d | %.1f | %.1f | %.1f | %.1f | %.2f |\n", label, n, points,
        points * 44 / 1048576, bytes / 1048576, rss / 1024, wall, (user + sys) * 1e6 / n
    }'
}

echo "| run | samples | points | points, MiB | report, MiB | peak RSS, MiB | wall, s | CPU per sample, µs |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
row "floor: one sample" 1
for n in "${counts[@]}"; do row "--until-exit" "$n" --until-exit; done
row "bounded" "$bounded"
