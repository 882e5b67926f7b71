#!/usr/bin/env bash
# Builds the Debian package: installs what building it needs (dpkg-dev, file), builds the program
# alone (the lean preset, in build-lean) and packs it with CPack into
# build-lean/sparkrec_VERSION_ARCH.deb, whose path it prints. Install it as root with (a user
# puts sudo in front):
#   apt-get install ./build-lean/sparkrec_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package

cmake --preset lean -G Ninja >/dev/null
cmake --build --preset lean -j "$(nproc)"
rm -f build-lean/sparkrec_*.deb
(cd build-lean && cpack -G DEB >/dev/null)
ls build-lean/sparkrec_*.deb
