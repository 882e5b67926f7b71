#!/usr/bin/env bash
# Installs the Debian packages sparkrec needs, only the missing ones:
#   scripts/install-deps.sh build     building and running the program (scripts/demo.sh)
#   scripts/install-deps.sh package   that and building its Debian package (scripts/package.sh)
#   scripts/install-deps.sh [test]    everything the tests, the sanitizer builds and the fuzzing
#                                     need (scripts/test.sh), the peers bench.compare_runs runs
#                                     sparkrec against among them; the default
#   scripts/install-deps.sh bench     the same and python3-tk, for bench/compare.sh and
#                                     bench/compare_window.sh
set -euo pipefail

set_name=${1:-test}
case $set_name in
  build | package | test | bench) ;;
  *)
    echo "usage: scripts/install-deps.sh [build|package|test|bench]" >&2
    exit 2
    ;;
esac

# The program links only libX11, libcurl (--push) and the C++ library.
packages=(g++ cmake ninja-build libx11-dev libcurl4-openssl-dev)
if [[ $set_name != build ]]; then
  # dpkg-shlibdeps, which reads the package's dependencies from the binary, and file, which
  # CPack uses to find the binaries to give it.
  packages+=(dpkg-dev file)
fi
if [[ $set_name == test || $set_name == bench ]]; then
  packages+=(
    pkg-config
    libxtst-dev libxres-dev  # XTEST input and X-Resource counts, for bench/soak.cc only
    libgtest-dev libbenchmark-dev libpng-dev
    xvfb xfonts-base xfonts-75dpi xdotool x11-utils x11-apps
    xtrace  # counts the X requests of a redraw, for tests/render/window_redraw_e2e_test.cc
    clang libclang-rt-dev llvm
    valgrind
  )
  # The installation tests: rendering the manual page, the desktop entry, the bash completion.
  packages+=(groff-base man-db desktop-file-utils bash-completion)
  # The package test: checking the package and installing it into a fresh Debian root.
  packages+=(lintian debootstrap)
  # The saved recordings, read back by python3's csv, json and xml modules and rendered to PNG
  # by librsvg and by ImageMagick's own SVG renderer (its extra coders), which needs a font for
  # sans-serif or draws nothing; DejaVu Sans, the face the plots name first and measure their
  # text in (without it, librsvg's sans-serif is whatever else fontconfig finds).
  packages+=(python3 librsvg2-bin imagemagick libmagickcore-6.q16-6-extra fonts-urw-base35)
  packages+=(fonts-dejavu-core)
  # --save FILE.prom and --push, checked by promtool and read by the real collectors: a
  # Pushgateway, a Prometheus server scraping it and node_exporter's textfile collector.
  packages+=(prometheus prometheus-pushgateway prometheus-node-exporter)
  # /usr/bin/time, whose peak RSS the largest process's figure is checked against.
  packages+=(time)
  # The samplers bench/compare.sh measures sparkrec against, which bench.compare_runs runs.
  packages+=(sysstat python3-psutil)
fi
if [[ $set_name == bench ]]; then
  # The Tk window bench/compare_window.sh sets the window's first frame beside.
  packages+=(python3-tk)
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
