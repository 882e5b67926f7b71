#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` builds holds what `cmake --install` installs under /usr,
# with the binary stripped, the manual page compressed, the copyright (with the licence) and
# changelog Debian asks for, and a dependency for every library the binary links; the binary is
# hardened as Debian's own are, and lintian finds no error and no hardening tag in it.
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
grep -qx libcurl4 <<<"$depended" || fail "Depends '$depends' lacks libcurl4 (--push)"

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

# The copyright file is machine-readable (DEP-5): every file under the licence of LICENSE, whose
# whole text it holds. The package carries no second copy of it.
copyright=$unpacked/usr/share/doc/sparkrec/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
  fail "the copyright file has no DEP-5 Format line"
# Paragraph by paragraph: the one for all files, and the licence's own.
files_paragraph=$(awk -v RS= '/^Files: \*\n/' "$copyright")
grep -qx 'License: Expat' <<<"$files_paragraph" || fail "the files are not under License: Expat"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qxF "Copyright: $holder" <<<"$files_paragraph" ||
  fail "the copyright file does not name '$holder' as LICENSE does"
licence_text=$(awk -v RS= '/^License: Expat\n/' "$copyright" | sed '1d; s/^ //; s/^\.$//')
[[ $licence_text == "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ]] ||
  fail "the copyright file's licence text is not the permission notice of LICENSE"

# Built as Debian builds its programs: a position-independent executable, its relocations
# read-only after start-up and bound then, its stack protected, its string and memory calls
# fortified (the checked __*_chk forms, which stay in the dynamic symbols after stripping).
header=$(readelf -h -d -l -W "$program")
if ! grep -qE 'Type: +DYN' <<<"$header" || ! grep -qE '\(FLAGS_1\).* PIE' <<<"$header"; then
  fail "the packaged binary is no position-independent executable"
fi
grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' <<<"$header" ||
  fail "the packaged binary is not bound at start-up (-z now)"
grep -qE '^ +GNU_RELRO ' <<<"$header" || fail "the packaged binary has no read-only relocations (-z relro)"
imports=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}')
grep -qx '__stack_chk_fail' <<<"$imports" || fail "the packaged binary has no stack protector"
grep -qE '^__[a-z_]+_chk$' <<<"$(grep -vx '__stack_chk_fail' <<<"$imports")" ||
  fail "the packaged binary calls no fortified function (-D_FORTIFY_SOURCE)"

# Every size the README's installation section states, as "`NAME` is about N kB" or "`NAME` (about
# N MB)", holds to within 10 %, and one stated as a range, "`NAME` is N to M kB" or "`NAME` (N to
# M MB)", holds within it: the build tree's binary (with its debug information, so only in the
# optimised build of the default preset), the installed one, stripped as packaged, and the
# package. A size stated of anything else is one this test cannot hold true.
installing=$(sed -n '/^## Installing$/,/^## [^I]/p' "$source_dir/README.md" | tr '\n' ' ')
size='(about [0-9.]+|[0-9.]+ to [0-9.]+) (kB|MB)'
sizes=$(grep -oE "$size" <<<"$installing" || true)
# shellcheck disable=SC2016 # the backquotes are the README's
named=$(grep -oE '`[^`]+`( is | \()'"$size" <<<"$installing" || true)
(($(grep -c . <<<"$sizes") == $(grep -c . <<<"$named"))) ||
  fail "the README states a size without naming its file as \`NAME\` is about N kB:"$'\n'"$sizes"
[[ -n $named ]] || fail "the README's installation section states no size"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
# shellcheck disable=SC2016 # the backquotes are the README's
while read -r name low high unit; do
  [[ -n $name ]] || continue
  case $name in
    build/sparkrec)
      [[ $build_type == RelWithDebInfo ]] || continue
      file=$build_dir/sparkrec
      ;;
    bin/sparkrec) file=$program ;;
    *.deb) file=$package ;;
    *)
      fail "the README states the size of $name, which this test does not measure"
      continue
      ;;
  esac
  bytes=$(stat -c %s "$file")
  stated="about $low $unit"
  [[ $high == - ]] || stated="$low to $high $unit"
  echo "$name: $bytes bytes, stated as $stated"
  if ! awk -v low="$low" -v high="$high" -v unit="$unit" -v bytes="$bytes" 'BEGIN {
      scale = unit == "MB" ? 1000000 : 1000
      if (high == "-") { least = 0.9 * low * scale; most = 1.1 * low * scale }
      else { least = low * scale; most = high * scale }
      exit !(bytes >= least && bytes <= most) }'; then
    fail "the README gives $name as $stated; it is $bytes bytes"
  fi
done < <(sed -E -e 's/^`([^`]+)`( is | \()about ([0-9.]+) (kB|MB)$/\1 \3 - \4/' \
  -e 's/^`([^`]+)`( is | \()([0-9.]+) to ([0-9.]+) (kB|MB)$/\1 \3 \4 \5/' <<<"$named")

if command -v lintian >/dev/null; then
  # Warnings and lesser tags are reported, errors fail, and so does any hardening tag (they are
  # only shown with -I). lintian also warns once that it runs as root.
  if tags=$(lintian -I --pedantic --fail-on error "$package" 2>&1); then
    tags=$(grep -v 'running with root privileges' <<<"$tags" || true)
    hardening=$(grep -E '^[A-Z]: [^ ]+: hardening-' <<<"$tags" || true)
    [[ -z $hardening ]] || fail "lintian finds the binary not hardened:"$'\n'"$hardening"
    # The desktop entry names its icon, which the package installs.
    desktop_tags=$(grep 'desktop-entry' <<<"$tags" || true)
    [[ -z $desktop_tags ]] || fail "lintian finds fault with the desktop entry:"$'\n'"$desktop_tags"
    [[ -z $tags ]] || echo "lintian says:"$'\n'"$tags"
  else
    fail "lintian reports errors:"$'\n'"$tags"
  fi
else
  echo "lintian not installed (Debian package lintian): the package's policy check skipped"
fi
finish
