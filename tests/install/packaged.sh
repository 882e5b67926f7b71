# shellcheck shell=bash disable=SC2034 # the variables are for the tests that source this
# Sourced by the package tests: builds the Debian package of the build given as $1 with CPack
# into a fresh temporary directory, removed again when the test ends. A test that cannot run
# here calls skip, which ends it with the exit code CTest takes for a skipped test.
set -euo pipefail
build_dir=${1:?usage: $0 BUILD_DIR}
build_dir=$(cd "$build_dir" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sparkrec-package.XXXXXX")
# --one-file-system: never reach into a mount left inside a test root.
trap 'rm -rf --one-file-system "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if ((failures > 0)); then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "ok"
}
skip() {
  echo "SKIP: $*"
  exit 77
}

# CPack finds the binaries with file and has dpkg-shlibdeps read their dependencies.
for tool in dpkg-shlibdeps:dpkg-dev file:file; do
  command -v "${tool%:*}" >/dev/null ||
    skip "no ${tool%:*} (Debian package ${tool#*:}), which building the package needs"
done
if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
package=$scratch/out/sparkrec_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $package ]]; then
  echo "FAIL: no $(basename "$package") among: $(ls "$scratch/out")" >&2
  exit 1
fi
