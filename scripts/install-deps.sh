#!/usr/bin/env bash
# Installs the Debian packages that building and testing sparkrec need, only the missing ones.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libx11-dev
  libgtest-dev libbenchmark-dev
  xvfb xfonts-base xfonts-75dpi xdotool x11-utils x11-apps
  clang libclang-rt-dev llvm
  valgrind
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
