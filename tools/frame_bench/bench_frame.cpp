// Frame bench: composes a full 650 x 517 frame the way the game paints
// (a fresh off-screen bitmap, the background, buttons, a board with 60
// masked stones, one transfer to the window) through WM_PAINT and
// UpdateWindow, so that each frame also reaches the (offscreen) screen.
// Prints the time per frame; the goal is under 2 ms.
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform.h"

namespace {

constexpr int WIDTH = 650, HEIGHT = 517;
// Sources for Paint, made once before the timed loop, so that their making is not part of the
// measured frames.
HDC background, board, stones, masks;

// Fills a picture with a repeating byte pattern instead of real artwork; seed makes the pictures
// differ. The result is a memory DC with the bitmap selected.
HDC Picture(HDC screen, int w, int h, uint8_t seed) {
  HDC dc = CreateCompatibleDC(screen);
  SelectObject(dc, CreateCompatibleBitmap(screen, w, h));
  // Rows are padded to four bytes: the board's 431 pixels take 1293 bytes, rounded up to 1296.
  int stride = (w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bits(size_t(stride) * h);
  for (size_t i = 0; i < bits.size(); i++) bits[i] = uint8_t(i * 7 + seed);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height marks the rows as top-down.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits.data(), &info, DIB_RGB_COLORS);
  return dc;
}

void Paint(HDC target) {
  HDC frame = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, WIDTH, HEIGHT);
  HGDIOBJ old = SelectObject(frame, bitmap);
  BitBlt(frame, 0, 0, 648, 515, background, 0, 0, SRCCOPY);
  for (int i = 0; i < 4; i++) BitBlt(frame, 490, 160 + 80 * i, 120, 80, background, 0, 0, SRCCOPY);
  BitBlt(frame, 25, 55, 431, 433, board, 0, 0, SRCCOPY);
  for (int i = 0; i < 60; i++) {
    // Fifteen stones to a row, 28 pixels apart. The whole-number division steps the rows by three
    // points, so y is 65, 149, 233 and 317.
    int x = 31 + 28 * (i % 15), y = 65 + 28 * (i / 15 * 3);
    // The strips are 400 pixels wide, 16 tiles of 25, and i % 16 picks the tile. Mask and stone
    // must use the same tile, the mask first.
    BitBlt(frame, x, y, 25, 25, masks, (i % 16) * 25, 0, MERGEPAINT);
    BitBlt(frame, x, y, 25, 25, stones, (i % 16) * 25, 0, SRCAND);
  }
  BitBlt(target, 0, 0, WIDTH, HEIGHT, frame, 0, 0, SRCCOPY);
  // Put the old bitmap back first: GDI does not delete one that is still selected.
  SelectObject(frame, old);
  DeleteObject(bitmap);
  DeleteDC(frame);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    Paint(dc);
    EndPaint(window, &ps);
    return 0;
  }
  // No erase, as Paint ends by covering the whole window; an erase would also add to the measured
  // time.
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = "FrameBench";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, "FrameBench", "bench", WS_POPUPWINDOW | WS_CLIPCHILDREN, 0, 0, WIDTH,
                                HEIGHT, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  HDC screen = GetDC(window);
  // The sizes follow the transfers in Paint; change them together.
  background = Picture(screen, 648, 515, 1);
  board = Picture(screen, 431, 433, 2);
  stones = Picture(screen, 400, 25, 3);
  masks = Picture(screen, 400, 25, 4);
  ReleaseDC(window, screen);

  const int frames = 500;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; i++) {
    // Both calls are needed for a frame: UpdateWindow sends WM_PAINT directly and returns when it
    // is handled, but sends nothing if no part of the window is invalid.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  }
  // The mean over all 500 frames, so a single slow frame does not stand out.
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
  std::printf("full 650 x 517 frame, composed and presented: %.3f ms per frame (goal < 2 ms)\n", ms);
  DestroyWindow(window);
  return 0;
}
