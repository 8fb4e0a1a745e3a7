// Start-up's picture loading against its floor, interleaved round by round:
//
//   floor     libpng's simplified API decoding the same PNGs from memory
//             into BGR rows, one after another;
//   start-up  the pictures drawn into their sprites' memory bitmaps as
//             LoadSprites does it (the first frame's on this thread, the
//             others on a worker, then waited for);
//   one by one DrawPngResource for each picture in turn on this thread.
//
// Prints medians of wall time and of processor time (both threads), and
// the ratios to the floor.
//
//     png_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <png.h>

#include "image/png_batch.h"
#include "image/png_resource.h"
#include "ui/pictures.h"
#include "ui/sprites.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of this process, less disturbed than wall time when other
// work shares the machine. (The Windows C library's clock() counts wall
// time instead, so there both figures agree.)
double CpuMs() { return 1000.0 * std::clock() / CLOCKS_PER_SEC; }

struct Figures {
  std::vector<double> wall, cpu;
  void Add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The floor: every picture decoded from the bytes in memory, no file, no
// bitmap beyond the one buffer.
bool DecodeAllFromMemory() {
  for (const Picture &p : PICTURES) {
    HRSRC found = FindResourceA(nullptr, p.name, "PNG");
    if (!found) return false;
    const void *bytes = LockResource(LoadResource(nullptr, found));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, SizeofResource(nullptr, found))) return false;
    image.format = PNG_FORMAT_BGR;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  if (rounds < 1) rounds = 1;
  HDC screen = GetDC(nullptr);
  std::vector<HDC> dcs(PICTURE_COUNT);
  std::vector<PngTarget> targets(PICTURE_COUNT);
  for (int i = 0; i < PICTURE_COUNT; ++i) {
    dcs[i] = CreateCompatibleDC(screen);
    SelectObject(dcs[i], CreateCompatibleBitmap(screen, PICTURES[i].width, PICTURES[i].height));
    targets[i] =
        PngTarget{dcs[i], PICTURES[i].name, !SpriteOnFirstFrame(i), PICTURES[i].width * PICTURES[i].height};
  }

  Figures floor, startUp, oneByOne;
  int failures = 0;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point t = Clock::now();
    double c = CpuMs();
    if (!DecodeAllFromMemory()) ++failures;
    floor.Add(Ms(Clock::now() - t), CpuMs() - c);

    t = Clock::now();
    c = CpuMs();
    LoadPngBatch(targets.data(), PICTURE_COUNT);
    FinishPngBatch();
    startUp.Add(Ms(Clock::now() - t), CpuMs() - c);

    t = Clock::now();
    c = CpuMs();
    for (int i = 0; i < PICTURE_COUNT; ++i)
      if (!DrawPngResource(dcs[i], PICTURES[i].name)) ++failures;
    oneByOne.Add(Ms(Clock::now() - t), CpuMs() - c);
  }
  char directory[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, directory);
  std::printf("%d pictures, %d interleaved rounds, temporary files in %s (medians)\n", PICTURE_COUNT, rounds,
              directory);
  double floorWall = Median(floor.wall), floorCpu = Median(floor.cpu);
  auto line = [&](const char *what, const Figures &f) {
    double w = Median(f.wall), c = Median(f.cpu);
    std::printf("  %-44s %6.1f ms (%.2f x floor)   processor %6.1f ms (%.2f x floor)\n", what, w,
                w / floorWall, c, c / floorCpu);
  };
  line("floor: simplified API from memory", floor);
  line("start-up: first frame's here, the rest on a worker", startUp);
  line("DrawPngResource one by one", oneByOne);
  std::printf("goal: start-up within 1.5 x the floor\n");
  if (failures) std::printf("  %d decodes FAILED\n", failures);
  ReleaseDC(nullptr, screen);
  return failures ? 1 : 0;
}
