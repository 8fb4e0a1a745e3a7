#!/usr/bin/env bash
# Photographs the real game, screen by screen, for the README: it builds
# the game, starts it on a private X server (Xvfb), clicks through it with
# xdotool and saves docs/screen-board.png, docs/screen-options.png,
# docs/screen-help.png and docs/screen-replay.png (a record opened with
# `gomoku FILE.psq`). The shots are reduced to 256 colours, which the
# pictures' paper and wood keep well, so that the README stays light.
#
#   bash tools/screenshots.sh [BUILD_DIR]    (default build-release)
#
# The game runs with an empty configuration folder, so that remembered
# settings and records of the player running this do not show or change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh play art
build=${1:-build-release}
if [ ! -x "$build/ui/gomoku" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGOMOKU_TESTS=OFF
  cmake --build "$build" -j2 --target gomoku
fi
mkdir -p docs

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody holds: Xvfb takes the first free one it is told of.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshots.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# The real video driver: whatever the caller's environment chose for tests.
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" LANG=C.UTF-8
mkdir -p "$XDG_CONFIG_HOME"
start_game() {  # [record]: the game, and its window in $window
  "$build/ui/gomoku" "$@" >"$work/game.log" 2>&1 &
  game_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --class gomoku | head -n 1)
  [ -n "$window" ] || { echo "screenshots.sh: the game's window did not appear" >&2; exit 1; }
}
start_game

click() {  # x y [button]: a press at a point of the window
  xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"
  sleep 0.4
}
# Moves the pointer off the buttons, so that none is shown lit.
park() { xdotool mousemove --window "$window" 470 30; sleep 0.4; }
shot() {
  sleep 0.6
  import -window "$window" -strip "$work/$1.png"
  /usr/bin/python3 - "$work/$1.png" "docs/$1.png" <<'PY'
import sys
from PIL import Image
shot = Image.open(sys.argv[1]).convert('RGB')
shot.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(sys.argv[2], optimize=True)
PY
  echo "docs/$1.png"
}
point() {  # column row: the centre of a board point
  echo $((29 + 28 * $1 + 14)) $((63 + 28 * $2 + 14))
}

# The board: a few moves against the computer (初级 answers at once).
for move in "7 7" "8 6" "6 8" "8 8"; do
  # shellcheck disable=SC2046
  click $(point $move)
done
park
shot screen-board

# The options screen: 游戏选项.
click 550 280
park
shot screen-options
xdotool key --window "$window" Escape
sleep 0.4

# The help screen: 游戏帮助, scrolled by a page so that text shows.
click 550 360
xdotool key --window "$window" Next Next
park
shot screen-help

# A replay: a short record that ends in a five, opened from the command line.
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=
printf 'Piskvorky 15x15, 11:11, 0\r\n' >"$work/game.psq"
for move in 8,8 8,9 9,8 9,9 10,8 10,10 11,8 7,7 12,8; do printf '%s,0\r\n' "$move" >>"$work/game.psq"; done
start_game "$work/game.psq"
park
shot screen-replay
