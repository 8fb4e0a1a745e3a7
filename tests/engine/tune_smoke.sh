#!/bin/bash
# gomoku-tune on a few stored games: it reads them (leaving out a game that
# ended by a fault and one with a point off the board), lowers the loss,
# writes params.h's weight lines in their form, and gives the same weights
# when run again.
#   tune_smoke.sh GOMOKU_TUNE GAMES PARAMS_H
set -euo pipefail
tune=$1 games=$2 params=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$params" "$work/params.h"
"$tune" --holdout 0 --steps 300 --write "$work/params.h" "$games" >"$work/first.txt"
"$tune" --holdout 0 --steps 300 "$games" >"$work/second.txt"
fail() {
  echo "FAIL: $*"
  cat "$work/first.txt"
  exit 1
}
grep -q '^games 20 (' "$work/first.txt" || fail "not the 20 whole games"
read -r before after < <(sed -n 's/^loss (cross-entropy) before \([0-9.]*\) after \([0-9.]*\);.*/\1 \2/p' "$work/first.txt")
[ -n "$after" ] || fail "no loss line"
awk -v b="$before" -v a="$after" 'BEGIN { exit !(a < b) }' || fail "loss not lowered: $before -> $after"
diff <(grep -v '^wrote ' "$work/first.txt") "$work/second.txt" >/dev/null || fail "a second run differs"
# The written lines are the printed ones, and nothing else in the file moved.
for name in 'SHAPE_WORTH\[LINE_SHAPES\]' 'PT_BONUS\[PT_KINDS\]' 'TEMPO' 'COMBINATION_WORTH\[COMBINATIONS\]' \
  'INITIATIVE_WORTH\[INITIATIVES\]'; do
  line=$(grep "^constexpr int $name = " "$work/params.h") || fail "$name missing from the file"
  grep -qF "  $line" "$work/first.txt" || fail "$name written is not the one printed"
done
[ "$(diff "$params" "$work/params.h" | grep -c '^>')" -le 5 ] || fail "more than the weight lines changed"
echo "gomoku-tune: $before -> $after, deterministic, params written"
