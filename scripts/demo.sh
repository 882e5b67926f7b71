#!/usr/bin/env bash
# Builds sparkrec and records a real process: by default a shell that burns CPU for a few seconds.
# Any arguments are passed to sparkrec instead, for example: scripts/demo.sh --pid 1 --samples 5
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$(nproc)" --target sparkrec
if [[ $# -eq 0 ]]; then
  set -- --cmd 'end=$(($(date +%s) + 3)); while [ "$(date +%s)" -lt "$end" ]; do :; done' \
         --interval 0.25 --samples 16
fi
exec build/sparkrec "$@"
