#!/usr/bin/env bash
# Runs the test suites of both Windows builds under Wine, on a virtual
# display (some suites make windows):
#
#   bash tools/run-wine-tests.sh [i686|x86_64 ...]
#
# tools/cross-build.sh builds build-win-i686 and build-win-x86_64 with their
# tests; this script only runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-wine.sh
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(x86_64 i686)

run_arch() {
  local arch=$1
  # Makes the prefix and the locale now, so no test pays for them.
  bash tools/wine-run.sh "$arch" cmd.exe /c exit
  ctest --test-dir "build-win-$arch" --output-on-failure -j2 --timeout 900
}
export -f run_arch

status=0
for arch in "${arches[@]}"; do
  start=$SECONDS
  echo "== Windows $arch under Wine"
  if ! xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c "run_arch $arch"; then
    status=1
  fi
  echo "== Windows $arch under Wine: $((SECONDS - start)) s"
done
exit $status
