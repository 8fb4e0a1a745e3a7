#!/usr/bin/env bash
# Cross-compiles the Windows builds (i686, the 32-bit target, and x86_64)
# with Debian's MinGW-w64. Fails if either breaks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh cross
for arch in i686 x86_64; do
  cmake -S . -B "build-win-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake"
  cmake --build "build-win-$arch" -j2
done
