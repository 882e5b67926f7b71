#!/usr/bin/env bash
# Builds sparkrec and records a real process: by default a shell that counts to two million (a
# few seconds of one busy CPU, with no child processes, so all of it is the shell's own time).
# Any arguments are passed to sparkrec instead, for example: scripts/demo.sh --pid 1 --samples 5
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$(nproc)" --target sparkrec
if [[ $# -eq 0 ]]; then
  set -- --cmd 'i=0; while [ $i -lt 2000000 ]; do i=$((i+1)); done' --interval 0.25 --samples 24
fi
exec build/sparkrec "$@"
