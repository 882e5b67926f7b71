#!/usr/bin/env bash
# Installs the Debian packages that building and testing sparkrec need, only the missing ones.
# With the argument "bench", also the tools that bench/compare.sh measures sparkrec against.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libx11-dev
  libxtst-dev libxres-dev  # XTEST input and X-Resource counts, for bench/soak.cc only
  libgtest-dev libbenchmark-dev libpng-dev
  xvfb xfonts-base xfonts-75dpi xdotool x11-utils x11-apps
  xtrace  # counts the X requests of a redraw, for tests/render/window_redraw_e2e_test.cc
  clang libclang-rt-dev llvm
  valgrind
)
# The installation tests: rendering the manual page, the desktop entry, the bash completion.
packages+=(groff-base man-db desktop-file-utils bash-completion)
if [[ ${1:-} == bench ]]; then
  packages+=(sysstat python3-psutil)
fi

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
