#!/usr/bin/env bash
# Measures how soon the game ends once its X server goes away: each run
# starts a private Xvfb and the game on it, waits for the game's window,
# kills the server and times the game's end. Prints each run and a summary.
# Needs Xvfb and xdotool. Usage: lost_display_timing.sh path/to/gomoku [runs]
set -euo pipefail
game=${1:?usage: $0 path/to/gomoku [runs]}
runs=${2:-20}
within=0
for i in $(seq "$runs"); do
  n=50
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -nolisten tcp -noreset -screen 0 1024x768x24 2>/dev/null &
  server=$!
  for _ in $(seq 300); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.01; done
  DISPLAY=":$n" SDL_AUDIODRIVER=dummy "$game" 2>"/tmp/lost-display-$$.err" &
  game_pid=$!
  DISPLAY=":$n" timeout 30 xdotool search --sync --onlyvisible --class gomoku >/dev/null
  start=$(date +%s%N)
  kill "$server"
  # Polled, so that a game that never ends is seen as such after 10 s.
  status=running
  for _ in $(seq 10000); do
    if ! kill -0 "$game_pid" 2>/dev/null; then break; fi
    sleep 0.001
    [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 10000 ] && break
  done
  if kill -0 "$game_pid" 2>/dev/null; then
    kill -9 "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    ms=never
  else
    end=$(date +%s%N)
    set +e; wait "$game_pid"; status=$?; set -e
    ms=$(( (end - start) / 1000000 ))
    [ "$ms" -le 1000 ] && within=$((within + 1))
  fi
  wait "$server" 2>/dev/null || true
  echo "run $i: ended after ${ms} ms, exit $status, said: $(tr '\n' '|' <"/tmp/lost-display-$$.err")"
done
rm -f "/tmp/lost-display-$$.err"
echo "ended within 1 s in $within runs of $runs"
