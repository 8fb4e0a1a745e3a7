#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGOMOKU_TESTS=OFF
cmake --build build-release -j2
if [ -x build-release/ui/gomoku ]; then
  exec build-release/ui/gomoku
fi
echo "The game window is not built yet; starting the computer player (gomoku-brain, Gomocup protocol) instead." >&2
exec build-release/tools/brain/gomoku-brain
