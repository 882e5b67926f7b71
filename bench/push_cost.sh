#!/usr/bin/env bash
# What --push costs the recording, whole process against whole process: the same --until-exit
# recording of a sleeping command, at the same rate, with live pushes to a real Pushgateway
# (Debian's, started here on a loopback port of its own and stopped again) and without any, in
# turn, each figure the median of several rounds. The difference is the pushes' own cost: the
# thread, libcurl, and one HTTP PUT per period; the samples are the same in both.
#
# Usage: bench/push_cost.sh [--build DIR] [--rounds N] [--seconds S] [--every SEC]
#   --build DIR    the build with sparkrec and bench/measure_child (default: build)
#   --rounds N     rounds to take the median of (default 5)
#   --seconds S    how long each recording runs (default 3)
#   --every SEC    the live pushes' period (default 0.1: thirty pushes in three seconds)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build rounds=5 seconds=3 every=0.1
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    *) sed -n '/^# Usage/,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0" >&2; exit 2 ;;
  esac
done
command -v prometheus-pushgateway >/dev/null ||
  { echo "no prometheus-pushgateway (Debian package prometheus-pushgateway)" >&2; exit 77; }

scratch=$(mktemp -d)
gateway=""
cleanup() {
  if [[ -n $gateway ]]; then kill "$gateway" 2>/dev/null || true; wait "$gateway" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
prometheus-pushgateway --web.listen-address="127.0.0.1:$port" --persistence.file="$scratch/data" \
  --log.level=warn >"$scratch/gateway.log" 2>&1 &
gateway=$!
for _ in $(seq 600); do
  curl -sf --noproxy '*' "http://127.0.0.1:$port/-/ready" >/dev/null && break
  sleep 0.1
done
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY

recording=("$build/sparkrec" --quiet --until-exit --cmd "sleep $seconds" --interval 0.01)
pushing=("${recording[@]}" --push "http://127.0.0.1:$port/metrics/job/bench" --push-every "$every")
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for ((round = 0; round < rounds; round++)); do
  "$build/bench/measure_child" "${recording[@]}" >>"$scratch/plain"
  "$build/bench/measure_child" "${pushing[@]}" >>"$scratch/pushing"
done
printf '%-24s %10s %10s\n' "" "CPU ms" "peak kB"
for run in plain pushing; do
  cpu=$(awk '{ print ($1 + $2) * 1000 }' "$scratch/$run" | median)
  rss=$(awk '{ print $3 }' "$scratch/$run" | median)
  printf '%-24s %10.1f %10d\n' "$run" "$cpu" "$rss"
done
echo "($rounds rounds of $seconds s at 0.01 s; pushes every $every s)"
