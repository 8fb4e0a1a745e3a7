#!/bin/bash
# Builds the gomoku-brain of a named commit, as it was, for an SPRT gate:
#   bash tools/match/build-baseline.sh COMMIT DIR
# leaves DIR/gomoku-brain (Release). The sources come from this repository's
# history, so the same commit always gives the same opponent.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 COMMIT DIR" >&2
  exit 2
fi
commit=$(git rev-parse --verify "$1^{commit}")
dir=$(mkdir -p "$2" && cd "$2" && pwd)
src="$dir/src-$commit"
if [ ! -d "$src" ]; then
  mkdir -p "$src.part"
  git archive "$commit" | tar -x -C "$src.part"
  mv "$src.part" "$src"
fi
cmake -S "$src" -B "$dir/build-$commit" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir/build-$commit" -j2 --target gomoku-brain >/dev/null
cp "$(find "$dir/build-$commit" -name gomoku-brain -type f -perm -u+x | head -1)" "$dir/gomoku-brain"
echo "$dir/gomoku-brain: gomoku-brain of $commit"
