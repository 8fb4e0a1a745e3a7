#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and runs every
# test through CTest. Tests run headless (SDL's offscreen video driver).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh test
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# GOMOKU_WERROR=ON (as CI sets it) makes every warning an error.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DGOMOKU_WERROR="${GOMOKU_WERROR:-OFF}"
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2 --timeout 300
