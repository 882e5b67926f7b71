#!/usr/bin/env bash
# The Debian package in a fresh Debian root of this machine's release: apt-get installs it with
# the libraries it depends on, the program runs, `man sparkrec` shows its page, the completion
# loads, and `apt-get remove --purge` leaves none of its files behind.
#
# The root is made once by debootstrap (minbase, with man-db and bash-completion, which the
# checks use) from the mirror this machine's apt uses, with the package's dependencies already
# downloaded into it, and cached as a tarball in the build directory; later runs unpack a fresh
# copy and need no network. Needs root; skipped where the root cannot be made.
# shellcheck source=tests/install/packaged.sh
source "$(dirname "$0")/packaged.sh"

(($(id -u) == 0)) || skip "making a Debian root and installing into it needs root"
for tool in debootstrap unshare chroot apt-get; do
  command -v "$tool" >/dev/null || skip "no $tool (Debian package debootstrap or util-linux)"
done
# Every step in the root runs in a private mount namespace, so that nothing mounted there reaches
# the rest of the machine. unshare makes / private for that, which fails where / is no mount
# point: inside a chroot, or a container that may not change its mounts.
if ! refused=$(unshare --mount --fork true 2>&1); then
  where="here"
  ours=$(stat -c %d:%i / 2>/dev/null || true)
  init_root=$(stat -c %d:%i /proc/1/root/. 2>/dev/null || true)
  [[ -z $ours || -z $init_root || $ours == "$init_root" ]] || where="inside a chroot"
  skip "no private mount namespace $where for the Debian root (unshare --mount: ${refused:-failed})"
fi
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null || true)
[[ -n $codename ]] || skip "/etc/os-release names no release to bootstrap"
# shellcheck disable=SC2016 # apt's own $(FIELD) placeholders
targets=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null ||
  true)
mirror=$(awk -v release="$codename" '$2 == release {print $1; exit}' <<<"$targets")
[[ -n $mirror ]] || skip "apt knows no mirror for $codename (run apt-get update)"

cache=$build_dir/package-root/$codename-minbase.tar.gz
root=$scratch/root
# Runs a shell command inside the root, with its own /proc. The private mount namespace takes
# every mount away when the command ends, however it ends.
# shellcheck disable=SC2016 # the commands are expanded inside the root, not here
in_root() {
  unshare --mount --fork sh -c 'mount -t proc proc "$1/proc" && shift && exec chroot "$@"' \
    sh "$root" "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive sh -c "$1"
}
cp "$package" "$scratch/sparkrec.deb"
if [[ ! -f $cache ]]; then
  echo "bootstrapping a $codename root from $mirror into $cache"
  mkdir -p "$root"
  # debootstrap mounts inside the root as it goes: in a private namespace those go with it.
  status=0
  timeout --kill-after=10 600 unshare --mount --fork debootstrap --variant=minbase \
    --include=man-db,bash-completion "$codename" "$root" "$mirror" >"$scratch/debootstrap.log" 2>&1 ||
    status=$?
  if ((status != 0)); then
    tail -n 5 "$scratch/debootstrap.log"
    # Only a mirror that cannot be reached is the network's fault; anything else is named as it is.
    ((status != 124)) || skip "debootstrap $codename from $mirror did not finish within 600 s"
    unreachable='Failed getting release|Couldn.t download|Temporary failure resolving|Could not resolve'
    unreachable+='|Connection (refused|timed out)|Network is unreachable|No route to host'
    grep -qE "$unreachable" "$scratch/debootstrap.log" &&
      skip "debootstrap $codename cannot reach the mirror $mirror"
    skip "debootstrap $codename from $mirror failed: $(grep -v '^ *$' "$scratch/debootstrap.log" |
      tail -n 1)"
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cp "$scratch/sparkrec.deb" "$root/tmp/sparkrec.deb"
  # Download what the package depends on now, so that later runs install it offline.
  if ! in_root 'apt-get clean && apt-get update -qq &&
      apt-get install -y -qq --download-only /tmp/sparkrec.deb && rm /tmp/sparkrec.deb' \
    >"$scratch/download.log" 2>&1; then
    tail -n 5 "$scratch/download.log"
    skip "cannot download the package's dependencies from $mirror"
  fi
  mkdir -p "$(dirname "$cache")"
  tar -C "$root" -czf "$cache.$$" . && mv "$cache.$$" "$cache"
  rm -rf --one-file-system "$root"
fi
mkdir -p "$root"
tar -C "$root" -xzf "$cache" || fail "cannot unpack $cache"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$scratch/sparkrec.deb" "$root/tmp/sparkrec.deb"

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
