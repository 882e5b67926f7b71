# shellcheck shell=bash disable=SC2034,SC2154 # variables shared with packaged.sh and the tests
# Sourced by the tests that work in a fresh Debian root of this machine's release, after
# packaged.sh: skips where the root cannot be made, and gives
#   unpack_root   a fresh copy of the root in $root, bootstrapped once and cached
#   in_root CMD   CMD run by sh inside it, as root, in a mount and pid namespace of its own
#
# The root is made by debootstrap (minbase, with man-db and bash-completion, which the package
# test uses) from the mirror this machine's apt uses, with the package's dependencies already
# downloaded into it, and cached as a tarball in the build directory; later runs unpack a fresh
# copy and need no network for the package.

(($(id -u) == 0)) || skip "making a Debian root and installing into it needs root"
for tool in debootstrap unshare chroot apt-get; do
  command -v "$tool" >/dev/null || skip "no $tool (Debian package debootstrap or util-linux)"
done
# Every step in the root runs in a private mount namespace, so that nothing mounted there reaches
# the rest of the machine. unshare makes / private for that, which fails where / is no mount
# point: inside a chroot, or a container that may not change its mounts.
if ! refused=$(unshare --mount --pid --fork --kill-child true 2>&1); then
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

# Runs a shell command inside the root, with its own /proc, pseudo-terminals and /dev/shm. The
# namespaces take every mount and every process away when the command ends, however it ends.
# shellcheck disable=SC2016 # the commands are expanded inside the root, not here
in_root() {
  unshare --mount --pid --fork --kill-child sh -c '
    mount -t proc proc "$1/proc" &&
      mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts" &&
      mount --bind "$1/dev/pts/ptmx" "$1/dev/ptmx" &&
      mkdir -p "$1/dev/shm" && mount -t tmpfs -o mode=1777 shm "$1/dev/shm" &&
      shift && exec chroot "$@"' \
    sh "$root" "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive sh -c "$1"
}

unpack_root() {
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
}
