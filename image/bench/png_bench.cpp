// Start-up's picture loading, timed: all the sprite pictures decoded from
// the embedded resources, turned into DIBs and handed to GDI, in the order
// and the way LoadSprites does it. Prints the figures; the goal is under
// 60 ms for all of them together.
//
//     png_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "image/png_resource.h"
#include "ui/pictures.h"

namespace {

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
  std::vector<HDC> dcs(PICTURE_COUNT);
  std::vector<HBITMAP> bitmaps(PICTURE_COUNT);
  for (int i = 0; i < PICTURE_COUNT; ++i) {
    dcs[i] = CreateCompatibleDC(screen);
    bitmaps[i] = CreateCompatibleBitmap(screen, PICTURES[i].width, PICTURES[i].height);
    SelectObject(dcs[i], bitmaps[i]);
  }

  std::vector<double> totals;
  std::vector<double> cpuTotals;
  std::vector<double> slowest(PICTURE_COUNT, 0);
  int failures = 0;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point start = Clock::now();
    double cpuStart = CpuMs();
    for (int i = 0; i < PICTURE_COUNT; ++i) {
      Clock::time_point t = Clock::now();
      if (!DrawPngResource(dcs[i], PICTURES[i].name)) ++failures;
      slowest[i] = std::max(slowest[i], Ms(Clock::now() - t));
    }
    totals.push_back(Ms(Clock::now() - start));
    cpuTotals.push_back(CpuMs() - cpuStart);
  }
  std::sort(totals.begin(), totals.end());
  std::sort(cpuTotals.begin(), cpuTotals.end());
  std::printf("%d pictures decoded and drawn, %d rounds\n", PICTURE_COUNT, rounds);
  std::printf("  all of them: best %.1f ms, median %.1f ms, worst %.1f ms (goal: under 60 ms)\n",
              totals.front(), totals[totals.size() / 2], totals.back());
  std::printf("  processor time for all: best %.1f ms, median %.1f ms\n", cpuTotals.front(),
              cpuTotals[cpuTotals.size() / 2]);
  std::vector<int> order(PICTURE_COUNT);
  for (int i = 0; i < PICTURE_COUNT; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return slowest[a] > slowest[b]; });
  std::printf("  slowest pictures (worst round):");
  for (int k = 0; k < 4; ++k) std::printf(" %s %.1f ms;", PICTURES[order[k]].name, slowest[order[k]]);
  std::printf("\n");
  if (failures) std::printf("  %d decodes FAILED\n", failures);
  ReleaseDC(nullptr, screen);
  return failures ? 1 : 0;
}
