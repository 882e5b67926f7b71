#!/usr/bin/env bash
# The window, side by side with a Tk window of the same widgets, in one run: time from exec to the
# first complete frame and the process's memory then (bench/first_frame, each program on its own
# private Xvfb), for sparkrec without a theme, with --theme nord and for bench/tk_window.py; then
# the in-process redraw figures of bench/redraw_bench without and with the theme. Prints one
# Markdown table with the ratios; the raw outputs stay in build/bench/window_compare/.
#
#   bench/compare_window.sh            # 10 runs per program
#   RUNS=20 bench/compare_window.sh
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-10}
jobs=${JOBS:-6}
python=/usr/bin/python3  # Debian's, which python3-tk serves; not whatever python3 is first in PATH

# What this comparison needs beyond the build: Xvfb for the private servers, Tk for the peer,
# and MIT-SHM's header, through which first_frame reads the window without holding the server.
packages=(xvfb xfonts-base python3-tk libxext-dev)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

"$python" -c 'import tkinter' || { echo "compare_window: $python has no tkinter" >&2; exit 1; }

cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$jobs" --target sparkrec first_frame redraw_bench >/dev/null

out=build/bench/window_compare
mkdir -p "$out"
# The settings a user's environment might carry would make the plain run a themed one.
clean_env=(env -u QUILLKIT_THEME -u QUILLKIT_ROUNDED -u QUILLKIT_RENDER_MODE -u QUILLKIT_NO_CACHE)

# The Tk window shows the same example report that sparkrec shows.
"${clean_env[@]}" build/sparkrec --logic mock >"$out/example_report.txt"

first_frame() {  # name, then first_frame's arguments
  local name=$1
  shift
  echo "first frame: $name ($runs runs)" >&2
  "${clean_env[@]}" build/bench/first_frame --runs "$runs" "$@" >"$out/$name.txt"
  grep '^summary ' "$out/$name.txt"
}
plain=$(first_frame sparkrec -- build/sparkrec)
nord=$(first_frame sparkrec_nord -- build/sparkrec --theme nord)
tk=$(first_frame tk --title "tk_window - tool_panels" -- \
  "$python" bench/tk_window.py "$out/example_report.txt")

redraw() {  # name, then redraw_bench's own arguments
  local name=$1
  shift
  echo "redraw: $name" >&2
  "${clean_env[@]}" build/bench/redraw_bench --benchmark_format=csv --benchmark_min_time=0.2 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@" \
    >"$out/redraw_$name.csv" 2>"$out/redraw_$name.log"
}
redraw plain
redraw nord --theme nord

# A key=value figure of a first_frame summary line.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }
# The median real time, in microseconds, of one benchmark in a CSV report.
bench_us() {
  awk -F, -v name="\"$2_median\"" '$1 == name { printf "%.1f", $3 }' "$out/redraw_$1.csv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }

row() {  # label, plain, nord, tk
  local label=$1 p=$2 n=$3 t=${4:--}
  local nord_tk=-
  [[ "$t" != "-" ]] && nord_tk=$(ratio "$n" "$t")
  printf '| %s | %s | %s | %s | %s | %s |\n' "$label" "$p" "$n" "$t" "$nord_tk" "$(ratio "$n" "$p")"
}

window_row() {  # label, summary key
  row "$1" "$(field "$plain" "$2")" "$(field "$nord" "$2")" "$(field "$tk" "$2")"
}

bench_row() {  # label, benchmark name
  row "$1" "$(bench_us plain "$2")" "$(bench_us nord "$2")"
}

echo
echo "| measure | sparkrec | sparkrec --theme nord | Tk | nord / Tk | nord / plain |"
echo "|---|---:|---:|---:|---:|---:|"
window_row "first complete frame, ms (median of $runs)" complete_ms_median
window_row "first complete frame, ms (min)" complete_ms_min
window_row "window viewable, ms (median)" mapped_ms_median
window_row "RSS at the first frame, MiB (median)" rss_mb_median
window_row "peak RSS (VmHWM), MiB (median)" hwm_mb_median
bench_row "full redraw, immediate mode, us" "BM_RedrawWindow/mode:0"
bench_row "full redraw + snapshot, retained mode, us" "BM_RedrawWindow/mode:2"
bench_row "Expose, immediate (full redraw), us" "BM_Expose/mode:0/side:0"
bench_row "Expose, retained (whole copy), us" "BM_Expose/mode:2/side:0"
bench_row "Expose, dirty, whole window, us" "BM_Expose/mode:1/side:0"
bench_row "Expose, dirty, 100x100, us" "BM_Expose/mode:1/side:100"
bench_row "one X round trip (XSync), us" "BM_RoundTrip/attributes:0"
echo
echo "First frame: the first capture equal to the final picture, an upper bound; the frame was" \
  "complete at most $(field "$plain" resolution_ms_median) ms (sparkrec) /" \
  "$(field "$tk" resolution_ms_median) ms (Tk) before it (median); one capture" \
  "($(field "$plain" capture)) takes $(field "$plain" capture_ms_median) ms. MiB = 1024 kB." \
  "Redraw figures: median of 5 repetitions, wall time up to XSync; a 60 Hz frame is 16667 us."
