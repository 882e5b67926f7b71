# shellcheck shell=bash disable=SC2034 # the variables are for the tests that source this
# Sourced by the installation tests: installs the build given as $1 into a fresh temporary
# prefix, removed again when the test ends, and names what the installation holds.
set -euo pipefail
build_dir=${1:?usage: $0 BUILD_DIR}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sparkrec-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
if ! cmake --install "$build_dir" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
  cat "$prefix/install.log" >&2
  echo "FAIL: cmake --install $build_dir failed" >&2
  exit 1
fi

program=$prefix/bin/sparkrec
man_page=$prefix/share/man/man1/sparkrec.1
desktop_entry=$prefix/share/applications/sparkrec.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/sparkrec.svg
completion=$prefix/share/bash-completion/completions/sparkrec
licence=$prefix/share/doc/sparkrec/LICENSE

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

# Every option named in what the installed program prints for the given arguments, sorted.
help_options() {
  "$program" "$@" | grep -o -- '--[a-z][a-z-]*' | sort -u
}

# Every option of both help texts: the common and app options, the recorder's and the console's.
program_options() {
  { help_options --help && help_options --logic run --help; } | sort -u
}

# The theme names of the installed program's list, one a line, in its order.
program_themes() {
  "$program" --theme | sed -n 's/^  \([^ ]*\) .*/\1/p'
}
