#!/usr/bin/env bash
# Runs the demonstration under Xvfb, works it with xdotool the way a user
# would (a click, Chinese typed into the input box and Enter, a drag by the
# title strip) and takes a screenshot of the desktop.
#   bash tools/demo/screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build=${1:?build directory}
out=${2:?output png}
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
sleep 1
"$build/tools/demo/gomoku_demo" &
demo=$!
trap 'kill $demo $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  win=$(xdotool search --onlyvisible --class gomoku_demo 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "the demo window did not appear" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"   # X, Y of the window
click() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.2; xdotool click 1; sleep 0.3; }
click 300 250                      # counts a click and plays the sound
click 200 460                      # into the input box
xdotool key ctrl+a BackSpace
xdotool type --delay 80 "你好，世界 hello"
xdotool key Return
sleep 0.3
xdotool type --delay 80 "中文输入"
# Drag by the title strip, slowly enough for the game's cursor reads.
xdotool mousemove $((X + 200)) $((Y + 12)); sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove $((X + 230)) $((Y + 40)); sleep 0.2
xdotool mousemove $((X + 260)) $((Y + 62)); sleep 0.2
xdotool mouseup 1; sleep 0.5
import -window root "$out"
echo "screenshot: $out"
