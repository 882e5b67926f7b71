#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs every fuzz target for a bounded
# time: scripts/fuzz.sh [SECONDS], 20 seconds each by default. Fails on any finding: a crash, a
# broken invariant, a leak, a time-out or running out of memory.
#
# The committed seed corpus under fuzz/corpus/ is only read. Inputs a run discovers go to a
# temporary directory that is removed afterwards; an input that shows a finding is kept in
# build-fuzz/findings/TARGET/, to be added to the corpus by hand together with its fix.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

# WARNINGS_AS_ERRORS=ON (as scripts/test.sh runs it) fails the build on any warning.
cmake --preset fuzz -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR="${WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
while read -r name corpus flags; do
  [[ -n "$name" ]] || continue
  findings="build-fuzz/findings/$name"
  rm -rf "$findings"
  mkdir -p "$scratch/$name/new" "$scratch/$name/tmp" "$findings"
  log="$scratch/$name/log"
  # $flags holds the target's own libFuzzer flags, one word each.
  # shellcheck disable=SC2086
  if TMPDIR="$scratch/$name/tmp" UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" $flags \
    "$scratch/$name/new" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $name: ${runs:-?} runs in ${seconds} s, no findings" >&2
    # Only slow inputs can be left here after a clean run.
    rmdir "$findings" 2>/dev/null || echo "fuzz $name: slow inputs kept in $findings/" >&2
  else
    tail -n 60 "$log" >&2
    echo "fuzz $name: FINDING, input kept in $findings/" >&2
    failed+=("$name")
  fi
done <build-fuzz/fuzz/targets.txt

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
