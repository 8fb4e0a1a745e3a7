#!/usr/bin/env bash
# Builds the threaded parts' tests (platform layer, endpoints, network games,
# the window and panel) with ThreadSanitizer and runs them. Not part of CI:
# run it after touching threads, locks or the message queues.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh test
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
targets=(platform_tests net_tests netgame_tests netgame_peer ui_window_tests)
cmake --build build-tsan -j2 --target "${targets[@]}"
for t in tests/platform/platform_tests tests/net/net_tests tests/netgame/netgame_tests tests/ui/ui_window_tests; do
  echo "== $t"
  "build-tsan/$t" --gtest_brief=1
done
