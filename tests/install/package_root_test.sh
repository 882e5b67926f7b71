#!/usr/bin/env bash
# The Debian package in a fresh Debian root of this machine's release: apt-get installs it with
# the libraries it depends on, the program runs, `man sparkrec` shows its page, the completion
# loads, and `apt-get remove --purge` leaves none of its files behind.
#
# The root (debian_root.sh) is made once by debootstrap and cached in the build directory; later
# runs unpack a fresh copy and need no network. Needs root; skipped where the root cannot be made.
# shellcheck source=tests/install/packaged.sh
source "$(dirname "$0")/packaged.sh"
# shellcheck source=tests/install/debian_root.sh
source "$(dirname "$0")/debian_root.sh"
unpack_root

if ! in_root 'apt-get install -y -q /tmp/sparkrec.deb' >"$scratch/install.log" 2>&1; then
  # Only a dependency changed since the root was cached needs the mirror.
  if grep -qE '^(Err|E: Failed to fetch)|Temporary failure resolving' "$scratch/install.log"; then
    skip "cannot download the package's dependencies from $mirror"
  fi
  cat "$scratch/install.log" >&2
  fail "apt-get install ./sparkrec.deb failed"
  finish
fi
pkg_status() { in_root "dpkg-query -W -f='\${Status}' $1 2>/dev/null" || true; }
for dependency in libx11-6 libcurl4; do
  [[ $(pkg_status $dependency) == "install ok installed" ]] ||
    fail "apt-get did not install the dependency $dependency"
done

[[ $(in_root 'sparkrec --version') == "$("$build_dir/sparkrec" --version)" ]] ||
  fail "the installed sparkrec --version does not print the built version"
page=$(in_root 'MANWIDTH=80 man sparkrec 2>&1') || fail "man sparkrec failed: $page"
if ! grep -qx 'NAME' <<<"$page" || ! grep -q 'sparkrec - ' <<<"$page"; then
  fail "man sparkrec does not show the page:"$'\n'"$(head -n 5 <<<"$page")"
fi
completion=$(in_root "bash -c 'source /usr/share/bash-completion/completions/sparkrec &&
  complete -p sparkrec'" 2>&1) || fail "sourcing the completion fails: $completion"
[[ $completion == "complete -F "*" sparkrec" ]] || fail "no completion for sparkrec: $completion"
# And the way an interactive bash finds it, on demand.
loaded=$(in_root "bash -c 'source /usr/share/bash-completion/bash_completion &&
  __load_completion sparkrec && complete -p sparkrec'" 2>&1) ||
  fail "bash-completion does not load it: $loaded"

packaged=$(in_root 'dpkg-query -L sparkrec')
if ! in_root 'apt-get remove --purge -y -q sparkrec' >"$scratch/remove.log" 2>&1; then
  cat "$scratch/remove.log" >&2
  fail "apt-get remove --purge sparkrec failed"
fi
[[ -z $(pkg_status sparkrec) ]] ||
  fail "dpkg still knows sparkrec after the purge"
# Every file of the package is gone, and every directory that no other package shares.
while read -r path; do
  [[ -n $path && $path != /. ]] || continue
  if [[ -d $root$path && ! -L $root$path ]]; then
    in_root "dpkg-query -S '$path'" >/dev/null 2>&1 || fail "left behind: the directory $path"
  elif [[ -e $root$path || -L $root$path ]]; then
    fail "left behind: $path"
  fi
done <<<"$packaged"
finish
