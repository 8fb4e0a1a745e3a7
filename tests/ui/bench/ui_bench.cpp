// Start-up and repaint figures of the game window, headless.
//
//   ui_bench            runs itself as a fresh process a few times and prints
//                       the time from process start to the first complete
//                       paint, then times full repaints of the board screen.
//   ui_bench --child T  (internal) starts the window and reports how long
//                       after T (CLOCK_REALTIME, ns) the first paint was done.
//
// Goals on the development machine: start-up under 150 ms, a full repaint
// under 2 ms. Run it with the video driver of interest (SDL_VIDEODRIVER):
// the offscreen driver presents through a software GL stack that costs more
// than the painting itself.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform.h"
#include "test_support.h"
#include "ui/game_state.h"
#include "ui/shell.h"
#include "ui/sprites.h"

namespace {

long long RealtimeNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int Child(long long startNs) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterMainClass(instance);
  if (!CreateMainWindow(instance, SW_SHOWNORMAL)) return 2;
  testsupport::PumpPending();
  long long painted = RealtimeNs();
  std::printf("%lld\n", (painted - startNs) / 1000);
  return 0;
}

// One fresh process from fork to its first complete paint, in microseconds.
long long StartUpOnce(const char *self) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  long long start = RealtimeNs();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    std::string t = std::to_string(start);
    execl(self, self, "--child", t.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[64] = {};
  ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atoll(buffer);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(std::atoll(argv[2]));

  std::vector<long long> startUps;
  for (int i = 0; i < 7; ++i) {
    long long us = StartUpOnce(argv[0]);
    if (us < 0) {
      std::fprintf(stderr, "start-up run %d failed\n", i);
      return 1;
    }
    startUps.push_back(us);
  }
  std::sort(startUps.begin(), startUps.end());
  std::printf("start-up to first complete paint: median %.1f ms, best %.1f ms (%zu runs)\n",
              startUps[startUps.size() / 2] / 1000.0, startUps.front() / 1000.0, startUps.size());

  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterMainClass(instance);
  if (!CreateMainWindow(instance, SW_SHOWNORMAL)) return 1;
  testsupport::PumpPending();
  // A board with stones on it, so the repaint draws some masked pictures.
  gameMode = MODE_TWO_PLAYERS;
  for (int i = 0; i < 40; ++i) PlaceStone(i % 15, 2 + 5 * (i / 15));
  testsupport::PumpPending();
  const int repaints = 500;
  // The composition alone: every sprite into the off-screen picture and the
  // one transfer to the window's device context.
  HDC windowDc = GetDC(mainWindow);
  auto composeBegin = std::chrono::steady_clock::now();
  for (int i = 0; i < repaints; ++i) PaintWindow(windowDc);
  auto composeEnd = std::chrono::steady_clock::now();
  ReleaseDC(mainWindow, windowDc);
  std::printf("PaintWindow (compose and one transfer): %.3f ms (mean of %d)\n",
              std::chrono::duration<double, std::milli>(composeEnd - composeBegin).count() / repaints,
              repaints);
  // The whole road of a repaint: invalidation, WM_PAINT and the layer
  // putting the picture on the screen.
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < repaints; ++i) {
    InvalidateRect(mainWindow, nullptr, FALSE);
    UpdateWindow(mainWindow);
  }
  auto end = std::chrono::steady_clock::now();
  double perRepaint = std::chrono::duration<double, std::milli>(end - begin).count() / repaints;
  std::printf("full repaint of the board screen: %.3f ms (mean of %d)\n", perRepaint, repaints);
  return 0;
}
