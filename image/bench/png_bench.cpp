// Start-up's picture loading, timed: all 56 sprite pictures decoded from
// the embedded resources, turned into DIBs and handed to GDI, in the order
// and the way LoadSprites does it. Prints the figures; the goal is under
// 60 ms for all 56 together.
//
//     png_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "image/png_resource.h"

namespace {

struct Picture {
  const char *name;
  int width;
  int height;
};

const Picture PICTURES[56] = {
    {"Main", 648, 515}, {"ButtonCloseRed", 21, 21}, {"ButtonCloseGreen", 21, 21}, {"QiPan", 431, 433},
    {"ButtonStartDark", 120, 80}, {"ButtonOptionDark", 120, 80}, {"ButtonHelpDark", 120, 80},
    {"ButtonCloseDark", 120, 80}, {"ButtonStartLight", 120, 80}, {"ButtonOptionLight", 120, 80},
    {"ButtonHelpLight", 120, 80}, {"ButtonCloseLight", 120, 80}, {"OptionCaption", 175, 50},
    {"ReturnLight", 120, 75}, {"ReturnDark", 120, 75}, {"Modal", 100, 27}, {"Hard", 100, 27},
    {"Net", 100, 27}, {"QiZi", 100, 27}, {"Modal1", 100, 27}, {"Modal2", 100, 27}, {"Modal3", 100, 27},
    {"Modal11", 100, 27}, {"Modal22", 100, 27}, {"Modal33", 100, 27}, {"Hard1", 100, 27},
    {"Hard2", 100, 27}, {"Hard3", 100, 27}, {"Hard11", 100, 27}, {"Hard22", 100, 27},
    {"Hard33", 100, 27}, {"Net1", 100, 27}, {"Net2", 100, 27}, {"Net3", 100, 27}, {"Net11", 100, 27},
    {"Net22", 100, 27}, {"Net33", 100, 27}, {"OptionButton", 310, 90}, {"SelectGreen", 28, 32},
    {"SelectGreenMask", 28, 32}, {"SelectRed", 28, 32}, {"SelectRedMask", 28, 32},
    {"QiZiPlay", 400, 25}, {"QiZiPlayMask", 400, 25}, {"Message", 432, 98},
    {"ButtonStopDark", 120, 80}, {"ButtonStopLight", 120, 80}, {"JieShao", 500, 2400},
    {"Help", 168, 44}, {"ExitMsg", 441, 179}, {"OkA", 120, 36}, {"OKB", 120, 36},
    {"CancelA", 120, 36}, {"CancelB", 120, 36}, {"CloseA", 21, 21}, {"CloseB", 21, 21},
};

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of this process, less disturbed than wall time when other
// work shares the machine. (The Windows C library's clock() counts wall
// time instead, so there both figures agree.)
double CpuMs() { return 1000.0 * std::clock() / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char **argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (rounds < 1) rounds = 1;
  HDC screen = GetDC(nullptr);
  std::vector<HDC> dcs(56);
  std::vector<HBITMAP> bitmaps(56);
  for (int i = 0; i < 56; ++i) {
    dcs[i] = CreateCompatibleDC(screen);
    bitmaps[i] = CreateCompatibleBitmap(screen, PICTURES[i].width, PICTURES[i].height);
    SelectObject(dcs[i], bitmaps[i]);
  }

  std::vector<double> totals;
  std::vector<double> cpuTotals;
  std::vector<double> slowest(56, 0);
  int failures = 0;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point start = Clock::now();
    double cpuStart = CpuMs();
    for (int i = 0; i < 56; ++i) {
      Clock::time_point t = Clock::now();
      if (!DrawPngResource(dcs[i], PICTURES[i].name)) ++failures;
      slowest[i] = std::max(slowest[i], Ms(Clock::now() - t));
    }
    totals.push_back(Ms(Clock::now() - start));
    cpuTotals.push_back(CpuMs() - cpuStart);
  }
  std::sort(totals.begin(), totals.end());
  std::sort(cpuTotals.begin(), cpuTotals.end());
  std::printf("56 pictures decoded and drawn, %d rounds\n", rounds);
  std::printf("  all 56: best %.1f ms, median %.1f ms, worst %.1f ms (goal: under 60 ms)\n", totals.front(),
              totals[totals.size() / 2], totals.back());
  std::printf("  processor time for all 56: best %.1f ms, median %.1f ms\n", cpuTotals.front(),
              cpuTotals[cpuTotals.size() / 2]);
  std::vector<int> order(56);
  for (int i = 0; i < 56; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return slowest[a] > slowest[b]; });
  std::printf("  slowest pictures (worst round):");
  for (int k = 0; k < 4; ++k) std::printf(" %s %.1f ms;", PICTURES[order[k]].name, slowest[order[k]]);
  std::printf("\n");
  if (failures) std::printf("  %d decodes FAILED\n", failures);
  ReleaseDC(nullptr, screen);
  return failures ? 1 : 0;
}
