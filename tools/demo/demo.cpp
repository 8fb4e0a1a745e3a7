// A small program that exercises the platform layer the way the game does:
// a 650 x 517 borderless popup painted off screen with SRCCOPY, SRCAND and
// MERGEPAINT, a child panel with a rounded region holding a read-only
// multi-line edit box and a one-line input box in colour, the click sound,
// dragging by the title strip and typed (Chinese) text.
//
//   gomoku_demo                     runs it
//   gomoku_demo --self-test [png]   drives it and checks it (Linux layer)
#include "tools/demo/demo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace demo {

HWND mainWindow;
HWND panel;
HWND display;
HWND input;
int clicks;

namespace {

HINSTANCE instance;
HBRUSH panelBrush;
// The edit control's own window procedure, saved when PanelProc puts InputProc in its place.
// InputProc hands on to it whatever it does not handle itself.
WNDPROC inputOldProc;

// Pictures made once at start-up: the background and a masked stone.
HDC backgroundDc, stoneDc, stoneMaskDc;
constexpr int STONE = 25;

// Returns a memory DC with the picture selected into it, ready to be a BitBlt source. bgr must
// hold h rows, top row first, three bytes a pixel in the order blue, green, red, each row padded
// to a multiple of four bytes.
HDC MakePicture(HDC screen, int w, int h, const std::vector<uint8_t> &bgr) {
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made to match the screen, not dc: a new memory DC holds a one-pixel monochrome
  // bitmap, and a bitmap compatible with that would lose the colours.
  SelectObject(dc, CreateCompatibleBitmap(screen, w, h));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bgr.data(), &info, DIB_RGB_COLORS);
  return dc;
}

void MakePictures() {
  HDC screen = GetDC(mainWindow);
  // DIB rows are padded to four bytes: 650 pixels take 1950 bytes, rounded up to 1952.
  const int stride = (WIDTH * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bg(size_t(stride) * HEIGHT);
  for (int y = 0; y < HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++) {
      uint8_t *p = &bg[size_t(y) * stride + size_t(x) * 3];
      p[0] = uint8_t(120 + y * 100 / HEIGHT);  // blue
      p[1] = uint8_t(60 + x * 80 / WIDTH);     // green
      // Red is 30 over the whole background, while blue and green change with y and x; the
      // self-test recognises the background by this value.
      p[2] = uint8_t(30);                      // red
    }
  backgroundDc = MakePicture(screen, WIDTH, HEIGHT, bg);
  // The stone: a shaded disc; the mask is black on the disc, white around.
  const int sstride = (STONE * 3 + 3) / 4 * 4;
  std::vector<uint8_t> stone(size_t(sstride) * STONE), mask(size_t(sstride) * STONE);
  for (int y = 0; y < STONE; y++)
    for (int x = 0; x < STONE; x++) {
      // Offsets from the centre are doubled to stay whole numbers: they run from -24 to 24, and
      // the radius is 24 on the same scale. Pixel (12, 12) gives 0, 0; the corner gives 576 + 576,
      // which is over 576 and so outside.
      int dx = 2 * x - (STONE - 1), dy = 2 * y - (STONE - 1);
      bool in = dx * dx + dy * dy <= (STONE - 1) * (STONE - 1);
      // Brightest at the upper left. Inside the disc dx + dy stays within -32 to 32, so shade runs
      // from 219 down to 91, with 155 at the centre, and fits a byte.
      int shade = in ? 255 - (dx + dy + 2 * STONE) * 2 : 255;
      uint8_t *s = &stone[size_t(y) * sstride + size_t(x) * 3];
      uint8_t *m = &mask[size_t(y) * sstride + size_t(x) * 3];
      // White outside the disc matters: SRCAND with 255 leaves the target's pixel unchanged.
      s[0] = s[1] = s[2] = uint8_t(in ? shade / 3 : 255);
      if (in) s[2] = uint8_t(shade);
      m[0] = m[1] = m[2] = in ? 0 : 255;
    }
  stoneDc = MakePicture(screen, STONE, STONE, stone);
  stoneMaskDc = MakePicture(screen, STONE, STONE, mask);
  ReleaseDC(mainWindow, screen);
}

// Composes the whole window in a bitmap of its own and copies it to target in one transfer, so
// that no half-drawn state is seen. The stones come from the DCs of MakePictures, which must have
// run before.
void PaintMain(HDC target) {
  HDC frame = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, WIDTH, HEIGHT);
  HGDIOBJ old = SelectObject(frame, bitmap);
  BitBlt(frame, 0, 0, WIDTH, HEIGHT, backgroundDc, 0, 0, SRCCOPY);

  RECT title = {0, 0, WIDTH, TITLE_HEIGHT};
  HBRUSH dark = CreateSolidBrush(RGB(20, 30, 60));
  FillRect(frame, &title, dark);
  DeleteObject(dark);
  HBRUSH red = CreateSolidBrush(RGB(200, 40, 40));
  FillRect(frame, &CLOSE_BOX, red);
  DeleteObject(red);
  SelectObject(frame, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(frame, TRANSPARENT);
  SetTextColor(frame, RGB(255, 255, 255));
  const char *caption = "平台层演示 - 按住标题栏拖动窗口, Esc 退出";
  TextOutA(frame, 10, 9, caption, int(std::strlen(caption)));

  // A row of masked stones: MERGEPAINT whitens their place, SRCAND puts
  // them in; the background shows around the discs.
  for (int i = 0; i < 8; i++) {
    int x = 40 + i * 70, y = 60 + (i % 2) * 30;
    // MERGEPAINT ors in the inverted mask: black becomes white and fills the disc's place, white
    // becomes black and changes nothing. The order matters, as SRCAND needs that white to show the
    // stone's own colours.
    BitBlt(frame, x, y, STONE, STONE, stoneMaskDc, 0, 0, MERGEPAINT);
    BitBlt(frame, x, y, STONE, STONE, stoneDc, 0, 0, SRCAND);
  }
  char line[64];
  std::snprintf(line, sizeof line, "点击次数: %d (左键点击播放声音)", clicks);
  SetTextColor(frame, RGB(255, 255, 160));
  TextOutA(frame, 40, 140, line, int(std::strlen(line)));
  BitBlt(target, 0, 0, WIDTH, HEIGHT, frame, 0, 0, SRCCOPY);
  // The bitmap has to leave the DC before it is deleted; GDI does not delete a bitmap that is
  // still selected.
  SelectObject(frame, old);
  DeleteObject(bitmap);
  DeleteDC(frame);
}

void OnClick(HWND window, int x, int y) {
  POINT p = {x, y};
  // Tested before the title strip, because the box (rows 6 to 25) lies within the strip's 31 rows
  // and would otherwise start a drag.
  if (PtInRect(&CLOSE_BOX, p)) {
    SendMessageA(window, WM_CLOSE, 0, 0);
    return;
  }
  if (y < TITLE_HEIGHT) {
    // The popup has no caption, so the press is passed on as one on a caption and the system's own
    // move loop does the dragging. That loop needs the mouse capture free, and the message takes
    // screen coordinates, hence GetMessagePos() and not x and y.
    ReleaseCapture();
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, LPARAM(GetMessagePos()));
    return;
  }
  clicks++;
  PlaySoundA("CLICK", instance, SND_RESOURCE | SND_ASYNC);
  // Covers the counter line that PaintMain draws at (40, 140); move the two together, or the new
  // count will not show at once.
  RECT counter = {40, 140, 400, 160};
  InvalidateRect(window, &counter, FALSE);
  // Takes the focus from the input box, so that Escape reaches MainProc, which closes the window
  // on it.
  SetFocus(window);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // Set here because CreateWindowExA has not returned yet and MakePictures already needs the
      // handle for its screen DC.
      mainWindow = window;
      MakePictures();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintMain(dc);
      EndPaint(window, &ps);
      return 0;
    }
    // Claims the background as erased: PaintMain covers every pixel, and an erase before it would
    // flicker.
    case WM_ERASEBKGND: return 1;
    // The words are unsigned; the cast to short keeps a negative coordinate negative, so 0xFFFF
    // becomes -1.
    case WM_LBUTTONDOWN: OnClick(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))); return 0;
    case WM_RBUTTONDOWN:
      MessageBoxA(window, "这是一个消息框: 文字是 GBK 编码的。", "澄川五子棋", MB_OK | MB_ICONINFORMATION);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Enter in the input box moves its line into the display box.
LRESULT CALLBACK InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    // line holds the longest result: at most 1199 bytes from shown and 299 from typed, plus the
    // few between them.
    char typed[300], shown[1200], line[1600];
    GetWindowTextA(window, typed, sizeof typed);
    GetWindowTextA(display, shown, sizeof shown);
    std::snprintf(line, sizeof line, "%s 你说: %s", shown, typed);
    SetWindowTextA(display, line);
    SetWindowTextA(window, "");
    PlaySoundA("CLICK", instance, SND_RESOURCE | SND_ASYNC);
    return 0;
  }
  // TranslateMessage turns the same key press into a WM_CHAR as well; a one-line edit box would
  // beep at it.
  if (message == WM_CHAR && wParam == '\r') return 0;
  return CallWindowProcA(inputOldProc, window, message, wParam, lParam);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
      display = CreateWindowExA(0, "EDIT",
                                "欢迎! 这是一个只读的多行编辑框, 文字在框的宽度处换行, 中文字符之间也可以换行。"
                                "在下面的输入框里打字, 按回车把文字移到这里。",
                                WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 16, 14, 400,
                                90, window, nullptr, instance, nullptr);
      input = CreateWindowExA(0, "EDIT", "在此处输入文字", WS_CHILD | WS_VISIBLE, 16, 116, 400, 16, window,
                              nullptr, instance, nullptr);
      SendMessageA(display, WM_SETFONT, WPARAM(font), FALSE);
      SendMessageA(input, WM_SETFONT, WPARAM(font), FALSE);
      panelBrush = CreateSolidBrush(RGB(188, 210, 251));
      // From here on the input box's messages go through InputProc; the call returns the procedure
      // it replaces.
      inputOldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(input, GWLP_WNDPROC, LONG_PTR(InputProc)));
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT all;
      GetClientRect(window, &all);
      HBRUSH frame = CreateSolidBrush(RGB(60, 90, 160));
      FillRect(dc, &all, frame);
      DeleteObject(frame);
      RECT inner = {8, 8, all.right - 8, all.bottom - 8};
      FillRect(dc, &inner, panelBrush);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // A read-only edit box asks for its colours with WM_CTLCOLORSTATIC, an editable one with
    // WM_CTLCOLOREDIT, so both come here and lParam tells them apart. The system paints with the
    // returned brush after the return, so it must be one that lives on.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, RGB(188, 210, 251));
      SetTextColor(dc, reinterpret_cast<HWND>(lParam) == display ? RGB(0, 0, 255) : RGB(255, 0, 0));
      return reinterpret_cast<LRESULT>(panelBrush);
    }
    // A parent gets WM_DESTROY before its children are destroyed, so input is still a valid window
    // here.
    case WM_DESTROY: SetWindowLongPtrA(input, GWLP_WNDPROC, LONG_PTR(inputOldProc)); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool Register(const char *name, WNDPROC proc) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(107));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(129));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  return RegisterClassExA(&wc) != 0;
}

}  // namespace

}  // namespace demo

using namespace demo;

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR commandLine, int show) {
  // Has to come first: Register, the window creation and the WM_CREATE handling in PanelProc all
  // use it.
  instance = inst;
  Register("DemoMain", MainProc);
  Register("DemoPanel", PanelProc);
  int x = (GetSystemMetrics(SM_CXFULLSCREEN) - WIDTH) / 2, y = (GetSystemMetrics(SM_CYFULLSCREEN) - HEIGHT) / 2;
  // WS_CLIPCHILDREN keeps PaintMain's full-size transfer from painting over the panel.
  HWND window = CreateWindowExA(0, "DemoMain", "澄川五子棋 - 平台层演示", WS_POPUPWINDOW | WS_CLIPCHILDREN, x, y,
                                WIDTH, HEIGHT, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  panel = CreateWindowExA(0, "DemoPanel", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, PANEL_RECT.left,
                          PANEL_RECT.top, PANEL_RECT.right - PANEL_RECT.left, PANEL_RECT.bottom - PANEL_RECT.top,
                          window, nullptr, instance, nullptr);
  // The window owns the region after this call, so it must not be deleted here. Its coordinates
  // are the panel's own, 432 x 150 with corners 24 across.
  SetWindowRgn(panel, CreateRoundRectRgn(0, 0, PANEL_RECT.right - PANEL_RECT.left,
                                         PANEL_RECT.bottom - PANEL_RECT.top, 24, 24), FALSE);
  ShowWindow(window, show);
  UpdateWindow(window);
  SetFocus(input);

  if (commandLine && std::strncmp(commandLine, "--self-test", 11) == 0) {
    // "--self-test" is 11 characters long: a space after it means that the path starts at 12,
    // anything else means no picture.
    const char *save = commandLine[11] == ' ' ? commandLine + 12 : nullptr;
    bool ok = SelfTest(save);
    DestroyWindow(window);
    return ok ? 0 : 1;
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return int(msg.wParam);
}
