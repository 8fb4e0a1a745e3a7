#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh play
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGOMOKU_TESTS=OFF
# Only the game: the other programs and the benches come with the tests.
cmake --build build-release -j2 --target gomoku
exec build-release/ui/gomoku
