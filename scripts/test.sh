#!/usr/bin/env bash
# Builds sparkrec three times and runs the tests: every test optimised and under AddressSanitizer
# + UBSan, and the tests labelled "threads" under ThreadSanitizer; builds the other build types
# (Release, MinSizeRel, a Debian package's flags) without running them; then fuzzes every target.
# Every stage runs, also after one has failed, so that one run shows all that is wrong; the
# script ends with a summary of the stages and fails when any of them did. The builds treat
# warnings as errors. JOBS=N limits the parallel jobs (all processors by default); STAGES="..."
# runs only the stages named (of default, asan, tsan, types, fuzz), in their order; CTEST_ARGS
# are added to each ctest (CTEST_ARGS='-E ^install[.]' leaves out the installation tests).
set -uo pipefail
cd "$(dirname "$0")/.." || exit
scripts/install-deps.sh test || exit

jobs=${JOBS:-$(nproc)}
stages_asked=" ${STAGES:-default asan tsan types fuzz} "
asked() { [[ $stages_asked == *" $1 "* ]]; }
read -ra ctest_args <<<"${CTEST_ARGS:-}"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

stages=()
verdicts=()
failed_stages=0
passed=0 failed=0 skipped=0

# The counts of one ctest run, from its closing lines: "PASSED FAILED SKIPPED".
count_tests() {
  local log=$1 total failed_here skipped_here
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  failed_here=$(sed -n 's/.* \([0-9]*\) tests failed out of .*/\1/p' "$log" | tail -n 1)
  skipped_here=$(sed -n '/^The following tests did not run:/,$p' "$log" | grep -c '(Skipped)$')
  [[ -n $total && -n $failed_here ]] || return 1
  echo "$((total - failed_here - skipped_here)) $failed_here $skipped_here"
}

record() {
  stages+=("$1")
  verdicts+=("$2")
  [[ $2 == ok* ]] || failed_stages=$((failed_stages + 1))
}

for preset in default asan tsan; do
  asked "$preset" || continue
  echo "== $preset build" >&2
  if ! cmake --preset "$preset" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$logs/$preset.configure" 2>&1; then
    cat "$logs/$preset.configure" >&2
    record "$preset" "FAILED: cmake --preset $preset"
    continue
  fi
  if ! cmake --build --preset "$preset" -j "$jobs"; then
    record "$preset" "FAILED: the build (warnings count as errors)"
    continue
  fi
  echo "== $preset tests" >&2
  labels=()
  [[ $preset != tsan ]] || labels=(-L threads)
  ctest --preset "$preset" -j "$jobs" --timeout 300 "${labels[@]}" "${ctest_args[@]}" 2>&1 |
    tee "$logs/$preset.ctest"
  status=${PIPESTATUS[0]}
  if read -r p f s < <(count_tests "$logs/$preset.ctest"); then
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
    counts="$p passed, $f failed, $s skipped"
  else
    counts="no test summary"
  fi
  if ((status == 0)); then
    record "$preset" "ok: $counts"
  else
    record "$preset" "FAILED: $counts"
  fi
done

# The build types no preset above tests, built whole (tests and benchmarks included) with
# warnings as errors, each in build-NAME: what a user's `cmake -DCMAKE_BUILD_TYPE=...`
# and a Debian package build (dpkg-buildflags, build type None) compile. RelWithDebInfo is the
# default preset's and Debug the asan preset's.
#   name        CMAKE_BUILD_TYPE  flags
build_types=(
  "release      Release           cmake"
  "minsizerel   MinSizeRel        cmake"
  "debian       None              dpkg-buildflags"
)
for row in "${build_types[@]}"; do
  asked types || break
  read -r name type flags <<<"$row"
  echo "== $name build ($type, $flags flags)" >&2
  dir=build-$name
  if ! (
    if [[ $flags == dpkg-buildflags ]]; then
      # CMake reads CXXFLAGS and LDFLAGS but not CPPFLAGS, which debhelper folds into them.
      eval "$(dpkg-buildflags --export=sh)"
      export CXXFLAGS="$CPPFLAGS $CXXFLAGS" CFLAGS="$CPPFLAGS $CFLAGS"
    fi
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      >"$logs/$name.configure" 2>&1
  ); then
    cat "$logs/$name.configure" >&2
    record "$name" "FAILED: cmake -DCMAKE_BUILD_TYPE=$type"
  elif ! cmake --build "$dir" -j "$jobs"; then
    record "$name" "FAILED: the build (warnings count as errors)"
  else
    record "$name" "ok: built without a warning"
  fi
done

# Each fuzz target for a short while (about 20 seconds); any finding fails the stage.
if asked fuzz; then
  echo "== fuzz" >&2
  if JOBS="$jobs" WARNINGS_AS_ERRORS=ON scripts/fuzz.sh 2>&1 | tee "$logs/fuzz"; then
    record fuzz "ok: $(grep -c '^fuzz .*: .* no findings$' "$logs/fuzz") targets, no findings"
  else
    record fuzz "FAILED: $(grep -m 1 -E '^fuzz: ' "$logs/fuzz" || echo "the build or a run failed")"
  fi
fi

echo
echo "== summary"
for i in "${!stages[@]}"; do
  printf '%-10s %s\n' "${stages[i]}" "${verdicts[i]}"
done
echo "tests: $passed passed, $failed failed, $skipped skipped"
((failed_stages == 0))
