#!/usr/bin/env bash
# Checks that the folders stand on one another as platform <- core <- net <- ui:
# no source of a floor includes a header of a floor above it, and no CMake
# list of a floor names a library made on a floor above it.
#
#   check-layers.sh [SOURCE_DIR]     (default: the checkout this script is in)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

floors=(platform core net ui)
status=0

# The libraries and programs a folder's CMake lists make.
targets_of() {
  find "$1" -name CMakeLists.txt -exec sed 's/#.*//' {} + |
    grep -oE 'add_(library|executable)\([[:space:]]*[A-Za-z0-9_.-]+' | sed -E 's/.*\([[:space:]]*//' || true
}

for ((i = 0; i < ${#floors[@]}; i++)); do
  floor=${floors[i]}
  above=("${floors[@]:i+1}")
  [ ${#above[@]} -gt 0 ] || continue
  alternatives=$(IFS='|'; echo "${above[*]}")
  # #include "ui/..." and the like, in any source of this floor.
  if hits=$(find "$floor" \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -r grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($alternatives)/"); then
    echo "check-layers: $floor/ includes from a floor above it ($alternatives):" >&2
    echo "$hits" | sed 's/^/  /' >&2
    status=1
  fi
  # A library of a floor above named in this floor's CMake lists (comments aside).
  for upper in "${above[@]}"; do
    for target in $(targets_of "$upper"); do
      hits=$(find "$floor" -name CMakeLists.txt -print0 | xargs -0 -r awk -v t="$target" '
        { line = $0; sub(/#.*/, "", line)
          if (line ~ ("(^|[^A-Za-z0-9_.-])" t "([^A-Za-z0-9_.-]|$)")) print FILENAME ":" FNR ": " $0 }')
      if [ -n "$hits" ]; then
        echo "check-layers: $floor/ links $target, which $upper/ makes:" >&2
        echo "$hits" | sed 's/^/  /' >&2
        status=1
      fi
    done
  done
done
[ $status -eq 0 ] && echo "check-layers: platform <- core <- net <- ui holds"
exit $status
