#!/usr/bin/env bash
# The source folders are layers: each includes only itself and the folders below it, and the
# X-free core (the console run, and what the console tests link) includes no X header.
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
