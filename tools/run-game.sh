#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh play
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGOMOKU_TESTS=OFF
cmake --build build-release -j2
exec build-release/ui/gomoku
