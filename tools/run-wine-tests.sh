#!/usr/bin/env bash
# Runs the test suites of both Windows builds under Wine, on a virtual
# display (some suites make windows), then the smoke runs of the games:
#
#   bash tools/run-wine-tests.sh [i686|x86_64 ...]
#
# tools/cross-build.sh builds build-win-i686 and build-win-x86_64 with their
# tests; this script only runs them. The 32-bit build needs a kernel that
# runs 32-bit programs; where there is none it is left out with a notice
# (GOMOKU_REQUIRE_I686=1 makes that a failure).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/wine-env.sh
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(x86_64 i686)

# xvfb-run is a dash script, and dash drops exported bash functions from the
# environment, so the work under the display is this script entered again.
if [ "${1:-}" = --on-display ]; then
  arch=$2
  # The prefix and the locale are made now, so that no test pays for them.
  bash tools/wine-run.sh "$arch" cmd.exe /c exit
  ctest --test-dir "build-win-$arch" --output-on-failure -j2 --timeout 900
  /usr/bin/python3 tools/wine-smoke.py "$arch"
  exit 0
fi

bash tools/setup-wine.sh

status=0
for arch in "${arches[@]}"; do
  if [ "$arch" = i686 ] && ! kernel_runs_i386; then
    echo "run-wine-tests: NOT RUN: this kernel cannot run 32-bit x86 programs (no IA-32 emulation)," >&2
    echo "run-wine-tests: so the i686 build's tests and smoke run are left out on this machine" >&2
    [ "${GOMOKU_REQUIRE_I686:-0}" = 1 ] && status=1
    continue
  fi
  start=$SECONDS
  echo "== Windows $arch under Wine"
  on_display=(xvfb-run -a -s "-screen 0 2560x1440x24 -nolisten tcp" bash tools/run-wine-tests.sh --on-display "$arch")
  if [ "$(id -u)" -eq 0 ]; then
    # A network of its own with loopback only: the games' searches for hosts
    # on the LAN reach no one outside, and no other program's ports are in
    # the way. (Wine's sockets belong to its wineserver, which starts in
    # here too: a prefix is never shared with a Wine program outside.)
    unshare -n sh -c 'ip link set lo up && exec "$@"' sh "${on_display[@]}" || status=1
  else
    "${on_display[@]}" || status=1
  fi
  echo "== Windows $arch under Wine: $((SECONDS - start)) s"
done
exit $status
