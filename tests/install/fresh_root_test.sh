#!/usr/bin/env bash
# scripts/test.sh's default stage on a fresh Debian: a copy of this source tree in a fresh
# minbase root of this machine's release (debian_root.sh), where the script installs what it
# needs itself, as the README says, then builds and runs every test. So a test that needs a
# tool or a font that scripts/install-deps.sh does not install fails here, however much this
# machine has installed. What it would only repeat is left out: the tests of the installed
# files, the package and this one (the tests named install.*). Needs root and the network
# for the packages; skipped where the root cannot be made.
# shellcheck source=tests/install/packaged.sh
source "$(dirname "$0")/packaged.sh"
# shellcheck source=tests/install/debian_root.sh
source "$(dirname "$0")/debian_root.sh"
unpack_root

# The source as it is here, without its build directories and git's own files.
mkdir -p "$root/src/sparkrec"
tar -C "$source_dir" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . |
  tar -C "$root/src/sparkrec" -xf - || fail "cannot copy the source into the root"
# At most four jobs: the machine has other work.
jobs=$(nproc)
((jobs <= 4)) || jobs=4
started=$(date +%s)
status=0
in_root "cd /src/sparkrec && STAGES=default JOBS=$jobs CTEST_ARGS='-E ^install[.]' \
  scripts/test.sh" >"$scratch/test.log" 2>&1 || status=$?
echo "scripts/test.sh's default stage in the fresh root: exit $status after $(($(date +%s) - started)) s"
summary=$(sed -n '/^== summary$/,$p' "$scratch/test.log")
echo "$summary"
if ((status != 0)); then
  if grep -qE '^(Err|E: Failed to fetch)|Temporary failure resolving' "$scratch/test.log"; then
    tail -n 5 "$scratch/test.log"
    skip "cannot download the test packages from $mirror"
  fi
  # The failed tests' own output, which ctest shows, and the end of the build's.
  grep -E -A 40 '\*\*\*Failed|\(Failed\)|FAILED:|error:' "$scratch/test.log" | tail -n 200 >&2
  fail "scripts/test.sh's default stage fails on a fresh Debian"
fi
grep -q '^default  *ok: ' <<<"$summary" || fail "no passing default stage in the summary"
finish
