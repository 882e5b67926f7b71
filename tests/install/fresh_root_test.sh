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
# Kept after the test, for a look at what failed.
log=$build_dir/fresh-root-test.log
started=$(date +%s)
# First what the script installs, as it would: only its failure to reach the mirror is the
# network's fault.
if ! in_root 'cd /src/sparkrec && scripts/install-deps.sh test' >"$log" 2>&1; then
  tail -n 5 "$log"
  grep -qE '^(Err|E: Failed to fetch)|Temporary failure resolving|Could not resolve' "$log" &&
    skip "cannot download the test packages from $mirror"
  fail "scripts/install-deps.sh test fails on a fresh Debian (see $log)"
  finish
fi
installed=$(date +%s)
status=0
# FRESH_STAGES="default asan" tries more of the script's stages there, by hand.
stages=${FRESH_STAGES:-default}
[[ $stages =~ ^[a-z\ ]+$ ]] || fail "FRESH_STAGES names no stages: $stages"
in_root "cd /src/sparkrec && STAGES='$stages' JOBS=$jobs CTEST_ARGS='-E ^install[.]' \
  scripts/test.sh" >>"$log" 2>&1 || status=$?
echo "in the fresh root: the test packages installed in $((installed - started)) s, then" \
  "scripts/test.sh's stages $stages exited $status after $(($(date +%s) - installed)) s"
summary=$(sed -n '/^== summary$/,$p' "$log")
echo "$summary"
if ((status != 0)); then
  # The failed tests' own output, which ctest shows, and the end of the build's.
  grep -E -B 2 -A 40 '\*\*\*Failed|\*\*\*Timeout|FAILED:|error:' "$log" | tail -n 300 >&2
  fail "scripts/test.sh's stages $stages fail on a fresh Debian (all of it in $log)"
fi
for stage in $stages; do
  # The types stage has a line for each build type.
  passed="^$stage  *ok: "
  [[ $stage != types ]] || passed=' ok: built without a warning$'
  grep -qE "$passed" <<<"$summary" || fail "no passing $stage stage in the summary"
done
finish
