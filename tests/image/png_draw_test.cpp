// DrawPngResource end to end: pictures decoded and drawn into the memory
// device contexts that the sprites use, read back with GetPixel.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/png_batch.h"
#include "image/png_resource.h"
#include "png_fixture.h"

namespace {

class DrawPngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gomoku-draw-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tempDir = pattern;
    setenv("TMPDIR", pattern, 1);
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    ClearPngResources();
    screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
  }
  void TearDown() override {
    for (auto &[dc, bitmap] : sprites) {
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
    rmdir(tempDir.c_str());
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
  }
  // A sprite's memory device context, as LoadSprites makes it.
  HDC Sprite(int width, int height) {
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    SelectObject(dc, bitmap);
    sprites.push_back({dc, bitmap});
    return dc;
  }
  bool TempDirEmpty() const {
    DIR *dir = opendir(tempDir.c_str());
    int entries = 0;
    while (dirent *e = readdir(dir)) entries += e->d_name[0] != '.';
    closedir(dir);
    return entries == 0;
  }
  std::string tempDir;
  HDC screen = nullptr;
  std::vector<std::pair<HDC, HBITMAP>> sprites;
};

PngLayout Rgba(int width, int height) {
  PngLayout s;
  s.width = width;
  s.height = height;
  s.colourType = 6;  // RGBA
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s.rows.push_back(static_cast<uint8_t>(x * 40));
      s.rows.push_back(static_cast<uint8_t>(y * 60));
      s.rows.push_back(200);
      s.rows.push_back(static_cast<uint8_t>((x + y) % 2 ? 0 : 255));  // alpha is ignored
    }
  return s;
}

TEST_F(DrawPngTest, DrawsThePictureAtTheTopLeftInItsStoredColours) {
  SetPngResource("Stone", WritePng(Rgba(5, 3)));
  HDC dc = Sprite(7, 4);
  ASSERT_EQ(DrawPngResource(dc, "stone"), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(dc, x, y), RGB(x * 40, y * 60, 200)) << x << "," << y;
  EXPECT_TRUE(TempDirEmpty());
}

TEST_F(DrawPngTest, AMissingPictureIsReportedAndTheNextOneStillLoads) {
  SetPngResource("Good", WritePng(Rgba(2, 2)));
  HDC missing = Sprite(2, 2);
  PatBlt(missing, 0, 0, 2, 2, WHITENESS);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DrawPngResource(missing, "ButtonNowhere"), 0);
  std::string shown = ::testing::internal::GetCapturedStderr();
  // Headless, the message box is written to standard error.
  EXPECT_NE(shown.find("[Info] ButtonNowhere"), std::string::npos) << shown;
  EXPECT_EQ(GetPixel(missing, 1, 1), RGB(255, 255, 255)) << "the sprite keeps what it held";
  EXPECT_TRUE(TempDirEmpty());

  HDC good = Sprite(2, 2);
  ASSERT_EQ(DrawPngResource(good, "Good"), 1);
  EXPECT_EQ(GetPixel(good, 1, 1), RGB(40, 60, 200));
}

// Start-up draws on two threads; the reports still come in the list's
// order. The worker's first picture is large, so that a report that did not
// wait for it would come first.
TEST_F(DrawPngTest, ABatchReportsFailuresInItsOrderWhicheverThreadDrewThem) {
  SetPngResource("Big", WritePng(Rgba(600, 600)));
  SetPngResource("Small", WritePng(Rgba(2, 2)));
  const PngTarget targets[] = {
      {Sprite(600, 600), "Big", true}, {Sprite(2, 2), "LostLater", true},  {Sprite(2, 2), "LostNow", false},
      {Sprite(2, 2), "Small", true},   {Sprite(2, 2), "LostLater2", true}, {Sprite(2, 2), "LostNow2", false},
      {Sprite(2, 2), "Small", false},
  };
  ::testing::internal::CaptureStderr();
  LoadPngBatch(targets, 7);
  FinishPngBatch();
  std::string shown = ::testing::internal::GetCapturedStderr();
  size_t previous = 0;
  for (const char *name : {"LostLater", "LostNow", "LostLater2", "LostNow2"}) {
    size_t at = shown.find(std::string("[Info] ") + name + "\n");
    ASSERT_NE(at, std::string::npos) << name << " not reported: " << shown;
    EXPECT_GE(at, previous) << name << " reported out of order: " << shown;
    previous = at;
  }
  EXPECT_EQ(GetPixel(targets[0].target, 599, 1), RGB(static_cast<BYTE>(599 * 40), 60, 200));
  EXPECT_EQ(GetPixel(targets[3].target, 1, 1), RGB(40, 60, 200));
  EXPECT_EQ(GetPixel(targets[6].target, 1, 1), RGB(40, 60, 200));
  EXPECT_TRUE(TempDirEmpty());
}

// The first frame's pictures are shared between the threads by size: the
// worker takes a run of them just before the first later one. The batch
// returns only when every first-frame picture is drawn, whoever drew it,
// and the reports keep the list's order.
TEST_F(DrawPngTest, TheFirstFramesPicturesAreSharedAndAllDrawnOnReturn) {
  SetPngResource("Big", WritePng(Rgba(600, 600)));
  SetPngResource("Small", WritePng(Rgba(2, 2)));
  // By the sizes given, the worker takes the two before the later picture.
  const PngTarget targets[] = {
      {Sprite(2, 2), "Small", false, 400000},   {Sprite(2, 2), "LostFirst", false, 4},
      {Sprite(600, 600), "Big", false, 360000}, {Sprite(2, 2), "LostLater", true, 4},
      {Sprite(2, 2), "Small", false, 4},
  };
  ::testing::internal::CaptureStderr();
  LoadPngBatch(targets, 5);
  EXPECT_EQ(GetPixel(targets[2].target, 599, 1), RGB(static_cast<BYTE>(599 * 40), 60, 200));
  EXPECT_EQ(GetPixel(targets[4].target, 1, 1), RGB(40, 60, 200));
  FinishPngBatch();
  std::string shown = ::testing::internal::GetCapturedStderr();
  size_t first = shown.find("[Info] LostFirst\n"), later = shown.find("[Info] LostLater\n");
  ASSERT_NE(first, std::string::npos) << shown;
  ASSERT_NE(later, std::string::npos) << shown;
  EXPECT_LT(first, later) << shown;
  EXPECT_EQ(GetPixel(targets[0].target, 1, 1), RGB(40, 60, 200));
  EXPECT_TRUE(TempDirEmpty());
}

}  // namespace
