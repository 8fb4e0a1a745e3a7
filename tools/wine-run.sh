#!/usr/bin/env bash
# Runs a program of a Windows build under Wine, as a Chinese Windows would
# run it:
#
#   bash tools/wine-run.sh i686|x86_64 PROGRAM.exe [ARGUMENTS...]
#
# It is also the Windows builds' CMAKE_CROSSCOMPILING_EMULATOR, through which
# CTest lists and runs their tests. Wine needs a display for anything that
# makes a window: run it on a desktop, or under tools/run-wine-tests.sh,
# which starts Xvfb.
#
# What it sets up lives under the build folder (build-win-ARCH), made on
# first use and reused after:
#   wine-prefix/  the Wine prefix (a 32-bit one for i686)
#   locale/       a private zh_CN.UTF-8 locale, made with localedef: a fresh
#                 machine has no Chinese locale, and without one Wine picks
#                 code page 1252 and every GBK text comes out garbled.
# WINEPREFIX and LOCPATH given by the caller are used instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:?usage: wine-run.sh i686|x86_64 PROGRAM [ARGUMENTS...]}
shift
source "$root/tools/wine-env.sh"
wine_env "$arch" "${GOMOKU_WINE_BUILD:-$root/build-win-$arch}"
exec "$WINE_LOADER" "$@"
