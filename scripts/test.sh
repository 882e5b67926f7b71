#!/usr/bin/env bash
# Builds sparkrec twice, optimised and with AddressSanitizer + UBSan, and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset build" >&2
  cmake --preset "$preset" -G Ninja >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --timeout 300
done

# Each fuzz target for a short while (about 20 seconds); any finding fails the run.
echo "== fuzz" >&2
JOBS="$jobs" scripts/fuzz.sh
