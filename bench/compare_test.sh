#!/usr/bin/env bash
# compare.sh still runs from start to end: a quick round gives a figure for every sampler at every
# rate. Nothing about speed is checked here. Skipped (77) when the peers are not installed.
set -euo pipefail
build_dir=${1:?usage: $0 BUILD_DIR}
if ! command -v pidstat >/dev/null || ! /usr/bin/python3 -c 'import psutil' 2>/dev/null; then
  echo "pidstat or psutil missing: scripts/install-deps.sh bench installs them"
  exit 77
fi
output=$("$(dirname "$0")/compare.sh" --build "$build_dir" --quick 2>&1)
failures=0
for sampler in "floor: stat\+statm pread" sparkrec "psutil loop" "pidstat -u -r"; do
  if ! grep -qE "^\| $sampler +\| +-?[0-9]+\.[0-9]+ µs \| +-?[0-9.]+x \|" <<<"$output"; then
    echo "FAIL: no figure for $sampler"
    failures=$((failures + 1))
  fi
done
(($(grep -c '^| sparkrec ' <<<"$output") == 4)) || {
  echo "FAIL: sparkrec is not in all four tables"
  failures=$((failures + 1))
}
((failures == 0)) || { echo "$output"; exit 1; }
echo ok
