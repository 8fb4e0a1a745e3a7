// Drawing: the three raster operations bit for bit, DIBs, clip regions and
// object ownership.
#include <functional>
#include <thread>
#include <vector>

#include "fixture.h"
#include "layer.h"

namespace {

// One pixel, drawn as the game draws: a filled rectangle.
void Put(HDC dc, int x, int y, COLORREF colour) {
  // Right and bottom edges are exclusive, so x + 1 and y + 1 cover exactly one pixel.
  RECT r{x, y, x + 1, y + 1};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A memory context holding a w x h bitmap filled from 0x00RRGGBB values.
struct MemoryPicture {
  HDC dc;
  HBITMAP bitmap;
  // The bitmap the context was created with. It is kept so the destructor can put it back, which
  // frees our own bitmap for deletion.
  HGDIOBJ old;
  MemoryPicture(int w, int h, uint32_t fill) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen, not from dc: a new memory context holds a 1 x 1 monochrome bitmap, and
    // a bitmap compatible with that would have no colours.
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    RECT r{0, 0, w, h};
    // COLORREF keeps red in its low byte, the reverse of fill, so the bytes are taken apart:
    // 0x12AB34 becomes RGB(0x12, 0xAB, 0x34), stored as 0x34AB12.
    HBRUSH b = CreateSolidBrush(RGB(fill >> 16, (fill >> 8) & 0xFF, fill & 0xFF));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~MemoryPicture() {
    // The order matters: a bitmap still selected into a context cannot be deleted, as
    // SelectedBitmapCannotBeDeletedAndStockObjectsSurvive checks.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// Undoes the COLORREF byte order so that pixels compare directly with 0x00RRGGBB values: 0x34AB12
// gives 0x12AB34.
uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A pixel of no pattern a transfer could keep by chance.
uint32_t Pattern(int x, int y, uint32_t seed) {
  // The arithmetic is unsigned and wraps, so each point always gives the same value, and tests can
  // work out a pixel again instead of storing it. The mask drops the byte GetPixel has no colour
  // for. Pattern(1, 0, 0x5A5A5A) is 0x3779B1 ^ 0x5A5A5A = 0x6D23EB.
  return (uint32_t(x * 2654435761u + y * 40503u) ^ seed) & 0xFFFFFF;
}

// Draws Pattern into (0, 0, w, h) of dc.
void FillPattern(HDC dc, int w, int h, uint32_t seed) {
  std::vector<uint32_t> bits(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) bits[size_t(y) * w + x] = Pattern(x, y, seed);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height means the first stored row is the top one, so bits[y * w + x] lands on (x,
  // y). Rows of 32-bit pixels need no padding.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits.data(), &info, DIB_RGB_COLORS);
}

class Drawing : public LayerTest {};

// Runs every pair of the eight values through each operation and compares with the same formula on
// plain integers. For MERGEPAINT, d = 0x12AB34 and s = 0xF0F00F give d | 0x0F0FF0 = 0x1FAFF4.
TEST_F(Drawing, RasterOperationsAreExactOnEveryBit) {
  const uint32_t values[] = {0x000000, 0xFFFFFF, 0x12AB34, 0xF0F00F, 0x808080, 0x7F7F7F, 0x010203, 0xFEDCBA};
  struct Op {
    DWORD rop;
    const char *name;
    uint32_t (*expect)(uint32_t d, uint32_t s);
  } ops[] = {
      {SRCCOPY, "SRCCOPY", [](uint32_t, uint32_t s) { return s; }},
      {SRCAND, "SRCAND", [](uint32_t d, uint32_t s) { return d & s; }},
      {MERGEPAINT, "MERGEPAINT", [](uint32_t d, uint32_t s) { return (d | ~s) & 0xFFFFFF; }},
  };
  for (const Op &op : ops)
    for (uint32_t d : values)
      for (uint32_t s : values) {
        // Both pictures are made anew for each pair, since the transfer changes dst and the
        // expected value needs the original d.
        MemoryPicture dst(3, 2, d), src(3, 2, s);
        ASSERT_TRUE(BitBlt(dst.dc, 1, 0, 1, 1, src.dc, 2, 1, op.rop));
        EXPECT_EQ(Rgb(GetPixel(dst.dc, 1, 0)), op.expect(d, s))
            << op.name << " dst " << std::hex << d << " src " << s;
        // The pixels to the left of and below the target must keep d, which shows that a 1 x 1
        // transfer stays 1 x 1.
        EXPECT_EQ(Rgb(GetPixel(dst.dc, 0, 0)), d) << op.name << ": outside the transfer";
        EXPECT_EQ(Rgb(GetPixel(dst.dc, 1, 1)), d) << op.name << ": outside the transfer";
      }
}

// Wide transfers run several pixels a step: every width, odd ones above
// all, must end exactly at its edge and treat each pixel of a row alike.
// Wide transfers run several pixels a step: every width, odd ones above
// all, must end exactly at its edge and treat each pixel of a row alike.
TEST_F(Drawing, RasterOperationsCoverEveryWidthExactly) {
  constexpr int W = 40, H = 4;
  struct Op {
    DWORD rop;
    const char *name;
    uint32_t (*expect)(uint32_t d, uint32_t s);
  } ops[] = {
      {SRCAND, "SRCAND", [](uint32_t d, uint32_t s) { return d & s; }},
      {MERGEPAINT, "MERGEPAINT", [](uint32_t d, uint32_t s) { return (d | ~s) & 0xFFFFFF; }},
  };
  // The target starts at x 3, so the widest transfer, W - 3 = 37, ends exactly at the bitmap's
  // right edge.
  for (const Op &op : ops)
    for (int width = 1; width <= W - 3; width++) {
      MemoryPicture dst(W, H, 0), src(W, H, 0);
      FillPattern(dst.dc, W, H, 0x5A5A5A);
      FillPattern(src.dc, W, H, 0xC3C3C3);
      // Source and target start at different columns, 1 and 3, and at different rows, 0 and 1.
      // Target pixel (x, y) therefore takes source pixel (x - 2, y - 1): (3, 1) comes from (1, 0).
      ASSERT_TRUE(BitBlt(dst.dc, 3, 1, width, 2, src.dc, 1, 0, op.rop));
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          uint32_t before = Pattern(x, y, 0x5A5A5A);
          // Two rows are transferred, 1 and 2. Rows 0 and 3 and the columns on either side must
          // still hold the target's own pattern.
          bool inside = x >= 3 && x < 3 + width && y >= 1 && y < 3;
          uint32_t want = inside ? op.expect(before, Pattern(x - 2, y - 1, 0xC3C3C3)) : before;
          ASSERT_EQ(Rgb(GetPixel(dst.dc, x, y)), want)
              << op.name << " width " << width << " at " << x << "," << y;
        }
    }
}

TEST_F(Drawing, MaskThenPictureLeavesTheBackgroundWhereTheMaskIsWhite) {
  // The game's masked sprites: MERGEPAINT the mask, then SRCAND the picture.
  MemoryPicture target(2, 1, 0x336699);
  MemoryPicture mask(2, 1, 0xFFFFFF), picture(2, 1, 0xFFFFFF);
  Put(mask.dc, 0, 0, RGB(0, 0, 0));         // opaque at x 0
  Put(picture.dc, 0, 0, RGB(200, 10, 20));  // the picture there
  // Where the mask is black, ~0 turns the target white; where it is white, ~0xFFFFFF adds nothing
  // and 0x336699 stays.
  BitBlt(target.dc, 0, 0, 2, 1, mask.dc, 0, 0, MERGEPAINT);
  // White AND the picture gives the picture at x 0, and the picture's white at x 1 leaves the
  // background. With the two transfers swapped, x 0 would end up white.
  BitBlt(target.dc, 0, 0, 2, 1, picture.dc, 0, 0, SRCAND);
  EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(200, 10, 20));
  EXPECT_EQ(GetPixel(target.dc, 1, 0), RGB(0x33, 0x66, 0x99));
}

TEST_F(Drawing, TopDownAndBottomUpDibsWithPaddedRows) {
  // 3 x 2 pixels, 24 bits: 9 bytes of pixels and 3 of padding a row.
  const uint8_t rows[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE},
                               {10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE}};
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    MemoryPicture pic(3, 2, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = topDown ? -2 : 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // The return value is the number of rows set. Rows are padded to a multiple of four bytes, so
    // a reader stepping by 9 instead of 12 would take 0xEE bytes for pixels.
    EXPECT_EQ(SetDIBitsToDevice(pic.dc, 0, 0, 3, 2, 0, 0, 0, 2, rows, &info, DIB_RGB_COLORS), 2);
    int firstRow = topDown ? 0 : 1;  // the stored row that shows at the top
    // Bytes are stored blue, green, red, hence the falling indexes: the top left pixel is RGB(3,
    // 2, 1) top-down and RGB(12, 11, 10) bottom-up.
    EXPECT_EQ(GetPixel(pic.dc, 0, 0), RGB(rows[firstRow][2], rows[firstRow][1], rows[firstRow][0]));
    EXPECT_EQ(GetPixel(pic.dc, 2, 0), RGB(rows[firstRow][8], rows[firstRow][7], rows[firstRow][6]));
    EXPECT_EQ(GetPixel(pic.dc, 1, 1),
              RGB(rows[1 - firstRow][5], rows[1 - firstRow][4], rows[1 - firstRow][3]));
  }
}

TEST_F(Drawing, ClipRegionLimitsTransfersAndCanBeRemoved) {
  // The help text: a 500 x 280 transfer at (72, 100) through the clip
  // window (74, 145)-(574, 425) changes x 74..571 and y 145..379 only.
  MemoryPicture target(650, 517, 0xFFFFFF), text(500, 2400, 0x000000);
  HRGN clip = CreateRectRgn(74, 145, 574, 425);
  EXPECT_EQ(SelectClipRgn(target.dc, clip), SIMPLEREGION);
  DeleteObject(clip);  // the context keeps its own copy
  // Without the clip this would reach x 72..571 and y 100..379. The clip sets the left and top
  // limits of what changes, the transfer itself the right and bottom ones.
  BitBlt(target.dc, 72, 100, 500, 280, text.dc, 0, 5, SRCAND);
  auto changed = [&](int x, int y) { return GetPixel(target.dc, x, y) == RGB(0, 0, 0); };
  EXPECT_TRUE(changed(74, 145));
  EXPECT_TRUE(changed(571, 379));
  // These four points lie one pixel beyond the left, right, top and bottom limits in turn.
  EXPECT_FALSE(changed(73, 200));
  EXPECT_FALSE(changed(572, 200));
  EXPECT_FALSE(changed(300, 144));
  EXPECT_FALSE(changed(300, 380));
  // A null region removes the clip. The next transfer is at (0, 0), outside the old clip, so black
  // there proves it is gone.
  SelectClipRgn(target.dc, nullptr);
  BitBlt(target.dc, 0, 0, 10, 10, text.dc, 0, 0, SRCCOPY);
  EXPECT_TRUE(changed(0, 0));
}

TEST_F(Drawing, AClipOfManyRectanglesLimitsEveryKindOfDrawing) {
  // The rounded panel's shape as a clip: fills, transfers and DIBs all
  // stay out of its corners.
  MemoryPicture target(40, 20, 0xFFFFFF), black(40, 20, 0x000000);
  HRGN clip = CreateRoundRectRgn(0, 0, 40, 20, 12, 12);
  EXPECT_EQ(SelectClipRgn(target.dc, clip), COMPLEXREGION);
  DeleteObject(clip);
  RECT box;
  EXPECT_EQ(GetClipBox(target.dc, &box), COMPLEXREGION);
  // The OR is zero only if both left and top are zero.
  EXPECT_EQ(box.left | box.top, 0);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(box.bottom, 20);
  const uint8_t blue[3] = {255, 0, 0};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // Each entry draws at the corner (0, 0) and at the middle (20, 10) through the clip; colour is
  // what the middle must then show.
  struct Draw {
    const char *what;
    std::function<void()> draw;
    COLORREF colour;
  } draws[] = {{"transfer", [&] { BitBlt(target.dc, 0, 0, 40, 20, black.dc, 0, 0, SRCCOPY); }, RGB(0, 0, 0)},
               {"fill", [&] { Put(target.dc, 0, 0, RGB(9, 9, 9)), Put(target.dc, 20, 10, RGB(9, 9, 9)); },
                RGB(9, 9, 9)},
               {"dib",
                [&] {
                  SetDIBitsToDevice(target.dc, 0, 0, 1, 1, 0, 0, 0, 1, blue, &info, DIB_RGB_COLORS);
                  SetDIBitsToDevice(target.dc, 20, 10, 1, 1, 0, 0, 0, 1, blue, &info, DIB_RGB_COLORS);
                },
                RGB(0, 0, 255)}};
  for (const Draw &d : draws) {
    SCOPED_TRACE(d.what);
    d.draw();
    // The clip must go before the pixels are read, because GetPixel gives CLR_INVALID for a point
    // outside the clip region.
    SelectClipRgn(target.dc, nullptr);
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(255, 255, 255)) << "a corner";
    EXPECT_EQ(GetPixel(target.dc, 20, 10), d.colour) << "the middle";
    // Back to white, so that the next kind of drawing cannot pass on the colour this one left.
    Put(target.dc, 20, 10, RGB(255, 255, 255));
    clip = CreateRoundRectRgn(0, 0, 40, 20, 12, 12);
    SelectClipRgn(target.dc, clip);
    DeleteObject(clip);
  }
}

TEST_F(Drawing, AParentsPaintLeavesItsChildrenWhereverATransferFalls) {
  // The game's board: a window less its child windows (the status lines),
  // masked pictures beside the children, across them and past the edge.
  HWND top = MakeTop(60, 40, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0);
  const RECT children[2] = {{30, 4, 40, 10}, {44, 20, 56, 28}};
  std::vector<HWND> made;
  for (const RECT &c : children)
    made.push_back(MakeChild(top, c.left, c.top, c.right - c.left, c.bottom - c.top));
  testsupport::PumpPending();
  // The children get their colour before the parent paints, so any parent pixel that spills into
  // them shows up in the capture.
  for (HWND c : made) FillClient(c, RGB(1, 2, 3));
  MemoryPicture back(60, 40, 0), picture(40, 20, 0);
  FillPattern(back.dc, 60, 40, 0x5A5A5A);
  FillPattern(picture.dc, 40, 20, 0xC3C3C3);
  // In turn: beside the first child, across it, across the second child and past the right edge
  // (40 + 25 > 60), and clear of both. The first two overlap each other, so the order of drawing
  // counts.
  const POINT places[] = {{2, 2}, {20, 2}, {40, 15}, {5, 25}};
  handlers[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // The handler also serves the children's WM_PAINT; they only validate themselves and keep
    // their fill.
    if (h == top) {
      BitBlt(dc, 0, 0, 60, 40, back.dc, 0, 0, SRCCOPY);
      for (POINT p : places) {
        // The two transfers read the picture from different offsets, (3, 1) and (5, 2), so a
        // mistake in either one's source position changes the result.
        BitBlt(dc, p.x, p.y, 25, 12, picture.dc, 3, 1, MERGEPAINT);
        BitBlt(dc, p.x, p.y, 25, 12, picture.dc, 5, 2, SRCAND);
      }
    }
    EndPaint(h, &ps);
    return 0;
  };
  InvalidateRect(top, nullptr, FALSE);
  // Sends WM_PAINT straight to the window, so the drawing is finished before the capture.
  UpdateWindow(top);
  testsupport::Image shown;
  ASSERT_TRUE(testsupport::Capture(top, &shown));
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 60; x++) {
      // Replays the paint in plain integers: background, then each place in drawing order, then
      // the children on top, since nothing of the parent's may show there.
      uint32_t want = Pattern(x, y, 0x5A5A5A);
      for (POINT p : places)
        if (x >= p.x && x < p.x + 25 && y >= p.y && y < p.y + 12) {
          want = (want | ~Pattern(x - p.x + 3, y - p.y + 1, 0xC3C3C3)) & 0xFFFFFF;
          want &= Pattern(x - p.x + 5, y - p.y + 2, 0xC3C3C3);
        }
      for (const RECT &c : children)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) want = 0x010203;
      ASSERT_EQ(Rgb(shown.At(x, y)), want) << "at " << x << "," << y;
    }
  DestroyWindow(top);
}

TEST_F(Drawing, AHandleDeletedOnAnotherThreadIsGoneOnThisOne) {
  MemoryPicture target(2, 2, 0xFFFFFF);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  RECT r{0, 0, 1, 1};
  // Uses the handle on this thread first, so anything remembered here about it would show in the
  // second fill.
  EXPECT_EQ(FillRect(target.dc, &r, brush), 1);
  // The join makes sure the deletion has finished before the handle is tried again.
  std::thread([brush] { EXPECT_TRUE(DeleteObject(brush)); }).join();
  EXPECT_EQ(FillRect(target.dc, &r, brush), 0);
  EXPECT_FALSE(DeleteObject(brush));
}

TEST_F(Drawing, VirtualMemoryIsZeroedAndReleasedOnce) {
  // One small block and one of 5 MiB, so both ends of the size range go through the same checks.
  for (SIZE_T size : {SIZE_T(100), SIZE_T(5) << 20}) {
    auto *block =
        static_cast<uint8_t *>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0] | block[size / 2] | block[size - 1], 0);
    block[size - 1] = 1;
    // MEM_RELEASE requires size 0 and frees the whole block; a second release of the same address
    // must fail.
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
  }
}

TEST_F(Drawing, OverlappingTransferWithinOneBitmap) {
  MemoryPicture pic(4, 1, 0);
  for (int x = 0; x < 4; x++) Put(pic.dc, x, 0, RGB(x + 1, 0, 0));
  // Source x 0..2 and target x 1..3 overlap. The result must be 1, 1, 2, 3; a plain left-to-right
  // copy would read pixels it had just written and give 1, 1, 1, 1.
  BitBlt(pic.dc, 1, 0, 3, 1, pic.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(pic.dc, 0, 0), RGB(1, 0, 0));
  EXPECT_EQ(GetPixel(pic.dc, 1, 0), RGB(1, 0, 0));
  EXPECT_EQ(GetPixel(pic.dc, 2, 0), RGB(2, 0, 0));
  EXPECT_EQ(GetPixel(pic.dc, 3, 0), RGB(3, 0, 0));
}

TEST_F(Drawing, SelectedBitmapCannotBeDeletedAndStockObjectsSurvive) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 4, 4);
  HGDIOBJ old = SelectObject(dc, b);
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(DeleteObject(b));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, b), nullptr) << "a bitmap is in one context at a time";
  // Putting the old bitmap back releases b, so the same DeleteObject call that failed above now
  // succeeds, once.
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_NE(font, nullptr);
  // Deleting a stock object reports success but does nothing: the same handle comes back and can
  // still be selected.
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), font);
  EXPECT_NE(SelectObject(other, font), nullptr);
  DeleteDC(dc);
  DeleteDC(other);
  EXPECT_FALSE(DeleteDC(dc));
}

TEST_F(Drawing, BrushSelectedIntoAContextCanBeSwapped) {
  // What a WM_CTLCOLOREDIT handler does: select a new brush, delete the old.
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH first = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ stock = SelectObject(dc, first);
  EXPECT_TRUE(DeleteObject(stock));  // a stock brush: nothing happens
  HBRUSH second = CreateSolidBrush(RGB(4, 5, 6));
  // SelectObject returns the brush it replaces. From here first is in no context and can be
  // deleted.
  EXPECT_EQ(SelectObject(dc, second), first);
  EXPECT_TRUE(DeleteObject(first));
  // The context goes before second, which is still selected into it.
  DeleteDC(dc);
  DeleteObject(second);
}

TEST_F(Drawing, RoundRectRegionCutsItsCorners) {
  HRGN r = CreateRoundRectRgn(0, 0, 432, 98, 9, 9);
  // A reference into the region object behind r, so r is deleted only after the last check.
  const layer::Region &shape = layer::GetRegion(r)->region;
  struct {
    int x, y;
    bool inside;
  } points[] = {{0, 0, false},
                {431, 97, false},
                {431, 0, false},
                {0, 97, false},
                {4, 0, true} /* the top edge starts after the corner */,
                {0, 49, true},
                {431, 49, true},
                {216, 97, true},
                {432, 49, false} /* right edge excluded */};
  for (auto &p : points) EXPECT_EQ(shape.Contains(p.x, p.y), p.inside) << p.x << ", " << p.y;
  // Bounds are exclusive at the right and bottom: x 431 is inside at mid-height and 432 is not.
  EXPECT_EQ(shape.Bounds().right, 432);
  EXPECT_EQ(shape.Bounds().bottom, 98);
  DeleteObject(r);
}

}  // namespace
