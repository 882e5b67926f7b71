#!/usr/bin/env bash
# The source folders are layers: each includes only itself and the folders below it, and the
# X-free core (the console run, and what the console tests link) includes no X header. Inside a
# folder the files stand in layers too: no circle of includes runs between them.
#   include_direction_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"

declare -A below=(
  [frame]=""
  [recorder]="frame"
  [saved]="recorder frame"
  [run]="saved recorder frame"
  [render]="frame"
  [widgets]="render frame"
  [app]="widgets render run saved recorder frame"
)
# The frame's worker takes the screenshot, so it and the capture are the frame's X code.
x_free=(recorder saved run frame)
frame_x_code="frame/background_worker.h frame/background_worker.cc frame/screenshot_capture.h frame/screenshot_capture.cc"

failed=0
for folder in "${!below[@]}"; do
  allowed=" $folder ${below[$folder]} "
  while IFS=: read -r file line target; do
    if [[ $allowed != *" $target "* ]]; then
      echo "$file:$line: $folder/ includes $target/, which is not below it" >&2
      failed=1
    fi
  done < <(grep -nE '^#include "[a-z_]+/' "$folder"/*.h "$folder"/*.cc \
             | sed -E 's|^([^:]+):([0-9]+):#include "([a-z_]+)/.*|\1:\2:\3|')
done

# Inside a folder a file and its header are one unit; no unit reaches itself again through the
# units of its folder that it includes, or the folder would have no bottom to read it from.
declare -A unit_edges unit_state
unit_path=()
visit_unit() {
  local unit=$1 next i
  unit_state[$unit]=open
  unit_path+=("$unit")
  for next in ${unit_edges[$unit]-}; do
    if [[ ${unit_state[$next]-} == open ]]; then
      local circle=""
      for ((i = ${#unit_path[@]} - 1; i >= 0; i--)); do
        circle="${unit_path[i]} -> $circle"
        [[ ${unit_path[i]} == "$next" ]] && break
      done
      circle+=$next
      echo "$current_folder/: a circle of includes: $circle" >&2
      failed=1
    elif [[ -z ${unit_state[$next]-} ]]; then
      visit_unit "$next"
    fi
  done
  unset 'unit_path[${#unit_path[@]}-1]'
  unit_state[$unit]=done
}
for current_folder in "${!below[@]}"; do
  unit_edges=()
  unit_state=()
  while IFS=: read -r file target; do
    from=${file##*/}
    from=${from%.*}
    to=${target%.h}
    [[ $from == "$to" ]] && continue
    unit_edges[$from]+=" $to"
  done < <(grep -oE "^#include \"$current_folder/[a-z0-9_]+\.h\"" \
             "$current_folder"/*.h "$current_folder"/*.cc \
             | sed -E "s|^([^:]+):#include \"$current_folder/([^\"]+)\"|\1:\2|")
  for unit in "${!unit_edges[@]}"; do
    [[ -z ${unit_state[$unit]-} ]] && visit_unit "$unit"
  done
done

for folder in "${x_free[@]}"; do
  for file in "$folder"/*.h "$folder"/*.cc; do
    [[ " $frame_x_code " == *" $file "* ]] && continue
    if grep -nE '^#include <X11/' "$file" >&2; then
      echo "$file: $folder/ is X-free but includes an X header" >&2
      failed=1
    fi
  done
done

# Every folder with sources is one of the layers above.
for cmake_file in */CMakeLists.txt; do
  folder=${cmake_file%/CMakeLists.txt}
  case $folder in tests | fuzz | bench | data) continue ;; esac
  if [[ -z ${below[$folder]+set} ]]; then
    echo "$folder/ is in no layer of this test" >&2
    failed=1
  fi
done
exit $failed
