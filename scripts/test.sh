#!/usr/bin/env bash
# Builds sparkrec three times and runs the tests: every test optimised and under AddressSanitizer
# + UBSan, and the tests labelled "threads" under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
for preset in default asan tsan; do
  echo "== $preset build" >&2
  cmake --preset "$preset" -G Ninja >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [[ $preset == tsan ]]; then
    ctest --preset "$preset" -j "$jobs" --timeout 300 -L threads
  else
    ctest --preset "$preset" -j "$jobs" --timeout 300
  fi
done

# Each fuzz target for a short while (about 20 seconds); any finding fails the run.
echo "== fuzz" >&2
JOBS="$jobs" scripts/fuzz.sh
