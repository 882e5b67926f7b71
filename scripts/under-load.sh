#!/usr/bin/env bash
# Runs a command beside a CPU and process hog, to find the tests that only pass on a quiet
# machine:
#   scripts/under-load.sh [--cpus LIST] [--busy N] [--sleepers N] -- COMMAND [ARGS...]
# e.g. scripts/under-load.sh --cpus 0-3 -- ctest --preset default -j 8
# The hog is N busy loops (2 per processor of LIST by default) and N sleeping processes (2000 by
# default). The command and the hog share the processors of LIST (taskset; all by default), so a
# shared machine keeps the rest. Every hog process carries a tag in its environment and is ended
# by it when the command ends, however it ends; the hog may start no more processes than it
# needs (ulimit -u; as root it runs as nobody, since root is above that limit). Exits with the
# command's status.
set -euo pipefail

cpus="" busy="" sleepers=2000
while (($# > 0)); do
  case $1 in
    --cpus) cpus=$2 && shift 2 ;;
    --busy) busy=$2 && shift 2 ;;
    --sleepers) sleepers=$2 && shift 2 ;;
    --) shift && break ;;
    *) break ;;
  esac
done
if (($# == 0)) || [[ ! $sleepers =~ ^[0-9]+$ || ( -n $busy && ! $busy =~ ^[0-9]+$ ) ]]; then
  echo "usage: scripts/under-load.sh [--cpus LIST] [--busy N] [--sleepers N] -- COMMAND [ARGS...]" >&2
  exit 2
fi
pin=()
if [[ -n $cpus ]]; then
  pin=(taskset -c "$cpus")
  "${pin[@]}" true || { echo "under-load: cannot run on processors $cpus" >&2; exit 2; }
fi
[[ -n $busy ]] || busy=$((2 * $("${pin[@]}" nproc)))

tag="SPARKREC_HOG=$$.$RANDOM"
# shellcheck disable=SC2317 # run by the EXIT trap
hog_pids() {
  grep -lsaxF "$tag" --null-data /proc/[0-9]*/environ 2>/dev/null |
    sed 's|/proc/\([0-9]*\)/.*|\1|' | grep -vx "$$" || true
}
# shellcheck disable=SC2317 # run by the EXIT trap
end_hog() {
  local pid pids _
  for _ in $(seq 50); do
    pids=$(hog_pids)
    [[ -n $pids ]] || return 0
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
    sleep 0.1
  done
  echo "under-load: hog processes still there: $(hog_pids | tr '\n' ' ')" >&2
}
trap end_hog EXIT

as_user=()
if (($(id -u) == 0)); then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# The hog's own shell, its loops and sleepers, and a few for the shell's own use.
limit=$((busy + sleepers + 16))
# The hog says on fd 3 when all of it runs: a FIFO opened for reading and writing, so that
# opening never blocks, and removed at once.
ready=$(mktemp -u "${TMPDIR:-/tmp}/under-load.XXXXXX")
mkfifo -m 0600 "$ready"
exec 3<>"$ready"
rm -f "$ready"
# shellcheck disable=SC2016 # expanded by the hog's shell
(
  ulimit -u "$limit"
  exec env "$tag" "${pin[@]}" "${as_user[@]}" bash -c '
    for ((i = 0; i < $1; i++)); do (while :; do :; done) 3>&- & done
    for ((i = 0; i < $2; i++)); do sleep 86400 3>&- & done
    echo started >&3
    exec 3>&-
    wait' hog "$busy" "$sleepers"
) </dev/null >/dev/null 2>&1 &
disown
if ! read -r -t 120 -u 3 _; then
  echo "under-load: the hog did not start within 120 s" >&2
  exit 1
fi
exec 3<&-
echo "under-load: $busy busy loops and $sleepers sleepers (tag ${tag#*=})${cpus:+ on processors $cpus}" >&2

status=0
"${pin[@]}" "$@" || status=$?
exit "$status"
