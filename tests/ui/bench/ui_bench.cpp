// Repaint figures of the game window: a full repaint of a board with 120
// stones and the small repaints the game makes most (the blinking stone, a
// button's hover), each against its floor. (Start-up: tools/start_bench.)
//
// Repaints are timed against a floor: the same window's worth of pixels
// copied to an SDL window and presented, with nothing else. Run it with the
// video driver of interest (SDL_VIDEODRIVER, or DISPLAY).

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "platform.h"
#include "test_support.h"
#include "ui/game_state.h"
#include "ui/play.h"
#include "ui/shell.h"
#include "ui/sprites.h"

// With arguments CASE COUNT (floor, full, blink or hover) it runs only that
// repaint, COUNT times, and prints nothing: a run to profile or to count
// instructions in (perf stat, perf record), less the same run with COUNT 0.
int main(int argc, char **argv) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterMainClass(instance);
  if (!CreateMainWindow(instance, SW_SHOWNORMAL)) return 1;
  testsupport::PumpPending();
  // A board with 120 stones, so the repaint draws many masked pictures.
  // Only painted, never judged: the stones are set on the board directly.
  for (int i = 0, placed = 0; i < BOARD_SIZE * BOARD_SIZE && placed < 120; ++i)
    if ((i * 7) % 15 < 8) board[i] = static_cast<BYTE>(1 + placed++ % 2);
  lastMoveX = 7;
  lastMoveY = 7;
  board[7 * BOARD_SIZE + 7] = 1;

  // The floor: one 650 x 517 picture copied to a window of that size and
  // presented, with SDL alone.
  SDL_Window *bare = SDL_CreateWindow("floor", 0, 0, 650, 517, SDL_WINDOW_BORDERLESS);
  SDL_Surface *bareSurface = bare ? SDL_GetWindowSurface(bare) : nullptr;
  if (!bareSurface || bareSurface->format->BytesPerPixel != 4) return 1;
  std::vector<uint32_t> picture(650 * 517, 0x336699);
  auto floor = [&] {
    for (int y = 0; y < 517; ++y)
      std::memcpy(static_cast<uint8_t *>(bareSurface->pixels) + y * bareSurface->pitch, &picture[y * 650],
                  650 * 4);
    SDL_UpdateWindowSurface(bare);
  };
  auto full = [] {
    InvalidateRect(mainWindow, nullptr, FALSE);
    UpdateWindow(mainWindow);
  };
  auto blink = [] {  // the blink timer's repaint of the last stone
    lastStoneShown = !lastStoneShown;
    InvalidateCell(lastMoveX, lastMoveY);
    UpdateWindow(mainWindow);
  };
  auto hover = [] {  // a button lit or put back
    RECT r = SpriteRect(SPRITE_START_DARK);
    InvalidateRect(mainWindow, &r, FALSE);
    UpdateWindow(mainWindow);
  };
  struct Case {
    const char *name;
    const char *what;
    std::function<void()> run;
    std::vector<double> wall, processor;
  };
  std::vector<Case> cases = {{"floor", "floor: one 650 x 517 copy and present", floor, {}, {}},
                             {"full", "full repaint, board with 120 stones", full, {}, {}},
                             {"blink", "the last stone's blink", blink, {}, {}},
                             {"hover", "a button's hover", hover, {}, {}}};
  if (argc == 3) {
    for (Case &c : cases)
      if (std::strcmp(c.name, argv[1]) == 0) {
        for (long i = 0, n = std::atol(argv[2]); i < n; ++i) c.run();
        return 0;
      }
    std::fprintf(stderr, "usage: ui_bench [floor|full|blink|hover COUNT]\n");
    return 2;
  }
  // Blocks of 100 of each, interleaved, so that other work on the machine
  // falls on all of them alike; the medians of the blocks are printed. The
  // processor time is this thread's own, which other programs on a busy
  // machine disturb less than the time on the clock.
  auto threadMs = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
  };
  for (int block = 0; block < 15; ++block)
    for (Case &c : cases) {
      auto begin = std::chrono::steady_clock::now();
      double cpuBegin = threadMs();
      for (int i = 0; i < 100; ++i) c.run();
      double cpuEnd = threadMs();
      auto end = std::chrono::steady_clock::now();
      c.wall.push_back(std::chrono::duration<double, std::milli>(end - begin).count() / 100);
      c.processor.push_back((cpuEnd - cpuBegin) / 100);
    }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double floorWall = median(cases[0].wall), floorProcessor = median(cases[0].processor);
  for (Case &c : cases) {
    double wall = median(c.wall), processor = median(c.processor);
    std::printf("  %-40s %7.4f ms (%.2f x floor)   processor %7.4f ms (%.2f x floor)\n", c.what, wall,
                wall / floorWall, processor, processor / floorProcessor);
  }
  std::printf("goal: a full repaint within 2 x the floor\n");
  return 0;
}
