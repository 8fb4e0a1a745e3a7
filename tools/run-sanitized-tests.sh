#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test through CTest (headless). Any memory error, undefined
# behaviour or leak not listed in tools/lsan-suppressions.txt fails a test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh test
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# LeakSanitizer needs to stop the process's threads (ptrace); some
# containers forbid that, and then every test would die of it. Check once
# and run without leak checks there rather than fail for the machine's sake.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
echo 'int main() { return 0; }' > "$probe_dir/probe.c"
leaks=1
if ! cc -fsanitize=address "$probe_dir/probe.c" -o "$probe_dir/probe" ||
   ! ASAN_OPTIONS=detect_leaks=1 "$probe_dir/probe"; then
  echo "run-sanitized-tests: LeakSanitizer cannot run here; leak checks are off" >&2
  leaks=0
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=$leaks}
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan-suppressions.txt
export UBSAN_OPTIONS=print_stacktrace=1
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# Built with Ninja, so that CI builds with both generators (the README's
# test command uses Make). A folder made earlier by Make stays with Make.
generator=Ninja
if [ -f build-sanitized/CMakeCache.txt ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' build-sanitized/CMakeCache.txt)
fi
cmake -S . -B build-sanitized -G "$generator" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-sanitized -j2
ctest --test-dir build-sanitized --output-on-failure -j2 --timeout 600
