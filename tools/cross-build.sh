#!/usr/bin/env bash
# Cross-compiles the Windows builds (i686, the 32-bit target, and x86_64)
# with Debian's MinGW-w64, tests included: CTest runs them under Wine
# (tools/wine-run.sh is the emulator; tools/run-wine-tests.sh runs them).
# Fails if either build breaks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh cross
for arch in i686 x86_64; do
  cmake -S . -B "build-win-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/tools/wine-run.sh;$arch"
  cmake --build "build-win-$arch" -j2
done
