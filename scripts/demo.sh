#!/usr/bin/env bash
# Installs only what building sparkrec needs, builds the program alone (the lean preset, in
# build-lean) and records a real process tree: by default the C++ compiler it just installed
# building the recorder's sources, two at a time (a shell, xargs, two compilers and their cc1plus
# and as, coming and going), for a few seconds of CPU and memory. Nothing is written: the
# objects go to /dev/null. Any arguments are passed to sparkrec instead, for example:
#   scripts/demo.sh --pid 1 --samples 5
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build

cmake --preset lean -G Ninja >/dev/null
cmake --build --preset lean -j "$(nproc)" --target sparkrec
if [[ $# -eq 0 ]]; then
  set -- --cmd 'ls recorder/*.cc | xargs -P 2 -I SOURCE c++ -std=c++20 -O2 -I. -c SOURCE -o /dev/null' \
    --interval 0.25 --samples 60
fi
exec build-lean/sparkrec "$@"
