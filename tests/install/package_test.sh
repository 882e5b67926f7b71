#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` builds holds what `cmake --install` installs under /usr,
# with the binary stripped, the manual page compressed, the copyright and changelog Debian asks
# for, and a dependency for every library the binary links; lintian finds no error in it.
# shellcheck source=tests/install/packaged.sh
source "$(dirname "$0")/packaged.sh"

listing=$(dpkg-deb -c "$package")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
expected=$(printf '%s\n' ./usr/bin/sparkrec ./usr/share/applications/sparkrec.desktop \
  ./usr/share/bash-completion/completions/sparkrec ./usr/share/doc/sparkrec/changelog.gz \
  ./usr/share/doc/sparkrec/copyright ./usr/share/icons/hicolor/scalable/apps/sparkrec.svg \
  ./usr/share/man/man1/sparkrec.1.gz)
[[ $files == "$expected" ]] || fail "packaged files differ:"$'\n'"$files"
not_root=$(awk '$2 != "root/root" {print $6}' <<<"$listing")
[[ -z $not_root ]] || fail "not owned by root: $not_root"

field() { dpkg-deb -f "$package" "$1"; }
[[ $(field Package) == sparkrec ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', want $version"
for name in Maintainer Section Description Installed-Size; do
  [[ -n $(field "$name") ]] || fail "no $name field"
done

# The dependencies are read from the binary: each library it needs names its Debian package.
depends=$(field Depends)
depended=$(sed 's/ *([^)]*)//g; s/ *| */\n/g; s/, */\n/g' <<<"$depends")
unpacked=$scratch/unpacked
dpkg-deb -x "$package" "$unpacked"
program=$unpacked/usr/bin/sparkrec
# The package that holds a library file, with or without the /usr that merged /lib into it.
owner_of() {
  local dir file owners
  dir=$(dirname "$1")
  file=$(basename "$(readlink -f "$1")")
  for dir in "$dir" "/usr$dir" "${dir#/usr}"; do
    owners=$(dpkg -S "$dir/$file" 2>/dev/null) && echo "${owners%%:*}" && return
  done
}
# Whole outputs in variables: a reader that stops early must not break the pipe of a writer.
libraries=$(ldconfig -p)
while read -r library; do
  path=$(awk -v lib="$library" '$1 == lib && /x86-64/ {print $NF; exit}' <<<"$libraries")
  owner=""
  [[ -z $path ]] || owner=$(owner_of "$path" || true)
  [[ -n $owner ]] || { fail "no Debian package holds $library ('$path')"; continue; }
  grep -qxF "$owner" <<<"$depended" || fail "Depends '$depends' lacks $owner, which holds $library"
done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qx libx11-6 <<<"$depended" || fail "Depends '$depends' lacks libx11-6"

sections=$(readelf -S -W "$program")
grep -qE '\.symtab|\.debug_' <<<"$sections" && fail "the packaged binary is not stripped"
build_version=$("$build_dir/sparkrec" --version)
[[ $("$program" --version) == "$build_version" ]] || fail "the packaged binary does not run"

man_page=$unpacked/usr/share/man/man1/sparkrec.1.gz
gzip -t "$man_page" || fail "the manual page is not gzip"
cmp -s <(gzip -dc "$man_page") "$build_dir/data/sparkrec.1" ||
  fail "the packaged manual page is not the built one"
changelog=$unpacked/usr/share/doc/sparkrec/changelog.gz
changes=$(gzip -dc "$changelog")
[[ ${changes%%$'\n'*} == "sparkrec ($version) "* ]] ||
  fail "the changelog does not start with this version"

if command -v lintian >/dev/null; then
  # Warnings are reported, errors fail. lintian also warns once that it runs as root.
  if tags=$(lintian --fail-on error "$package" 2>&1); then
    tags=$(grep -v 'running with root privileges' <<<"$tags" || true)
    [[ -z $tags ]] || echo "lintian warns:"$'\n'"$tags"
    # The desktop entry names its icon, which the package installs.
    desktop_tags=$(grep 'desktop-entry' <<<"$tags" || true)
    [[ -z $desktop_tags ]] || fail "lintian finds fault with the desktop entry:"$'\n'"$desktop_tags"
  else
    fail "lintian reports errors:"$'\n'"$tags"
  fi
else
  echo "lintian not installed (Debian package lintian): the package's policy check skipped"
fi
finish
