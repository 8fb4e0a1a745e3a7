// Test support: drives the layer the way a user and the desktop would, and
// reads back what the windows show.
#include "test_support.h"

#include <chrono>
#include <thread>

#include "layer.h"

namespace testsupport {

namespace {

// Set by PumpPending when it takes WM_QUIT and kept until ClearQuit, so a test that goes on after
// a quit must clear it or PumpUntil will stop waiting early.
bool quitSeen = false;
int quitCode = 0;

// Turns client coordinates into the screen coordinates that the input calls take. If the window is
// not found the origin is 0, 0, and x and y count as screen coordinates.
POINT ToScreen(HWND window, int x, int y) {
  layer::Window *w = layer::FindWindow(window);
  POINT o = w ? layer::ClientOriginOnScreen(w) : POINT{0, 0};
  return POINT{o.x + x, o.y + y};
}

unsigned Flag(MouseButton b) {
  return b == BUTTON_LEFT ? MK_LBUTTON : b == BUTTON_RIGHT ? MK_RBUTTON : MK_MBUTTON;
}

}  // namespace

void MouseMove(HWND window, int x, int y) {
  POINT p = ToScreen(window, x, y);
  layer::InputMouseMove(p.x, p.y);
}

void MouseDown(HWND window, int x, int y, MouseButton button) {
  POINT p = ToScreen(window, x, y);
  layer::InputMouseButton(p.x, p.y, Flag(button), true);
}

void MouseUp(HWND window, int x, int y, MouseButton button) {
  POINT p = ToScreen(window, x, y);
  layer::InputMouseButton(p.x, p.y, Flag(button), false);
}

void Click(HWND window, int x, int y, MouseButton button) {
  MouseDown(window, x, y, button);
  MouseUp(window, x, y, button);
}

// The sign gives the direction; 2 notches become 240, as WHEEL_DELTA is 120.
void MouseWheel(int notches) { layer::InputMouseWheel(notches * WHEEL_DELTA); }

void KeyDown(UINT vk) { layer::InputKey(vk, true, false); }
void KeyUp(UINT vk) { layer::InputKey(vk, false, false); }
void PressKey(UINT vk) {
  KeyDown(vk);
  KeyUp(vk);
}
void TypeText(const char *utf8) { layer::InputText(utf8); }

bool TakeMessage(MSG *msg) { return layer::NextMessage(msg, true, false); }

void PumpPending() {
  MSG m;
  while (TakeMessage(&m)) {
    if (m.message == WM_QUIT) {
      quitSeen = true;
      quitCode = int(m.wParam);
      // Messages behind WM_QUIT stay queued and are dispatched only by a later pump.
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

bool PumpUntil(const std::function<bool()> &done, unsigned timeoutMs) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    PumpPending();
    // Asked after the queue is drained and before the quit and time checks, so a condition met by
    // the last messages counts even when the time is up.
    if (done()) return true;
    if (quitSeen) return done();
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool QuitSeen(int *exitCode) {
  if (exitCode) *exitCode = quitCode;
  return quitSeen;
}

void ClearQuit() {
  quitSeen = false;
  quitCode = 0;
}

namespace {

uint64_t manualNow = 0;
uint64_t ManualNow() { return manualNow; }

}  // namespace

void UseManualClock(bool on) {
  // Turning the clock on twice changes nothing, so time already advanced is kept.
  if (on == (layer::gClockOverride != nullptr)) return;
  if (on) {
    // Starts from the layer's current time, so switching over makes no jump.
    manualNow = layer::NowMs();
    layer::gClockOverride = ManualNow;
  } else {
    layer::gClockOverride = nullptr;
  }
}

// Matters only while the manual clock is on: switching it on overwrites manualNow.
void AdvanceClock(unsigned ms) { manualNow += ms; }

COLORREF Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  return layer::ToColorref(pixels[size_t(y) * width + x]);
}

bool Capture(HWND window, Image *out, bool clientOnly) {
  layer::Window *w = layer::FindWindow(window);
  if (!w || !out) return false;
  layer::Window *top = layer::TopLevelOf(w);
  // A window's pixels are read from its top-level window's frame, so its offset in that frame is
  // needed.
  POINT o = clientOnly ? layer::ClientOriginInFrame(w) : layer::WindowOriginInFrame(w);
  RECT size = clientOnly ? layer::ClientRectOf(w) : layer::MakeRect(0, 0, w->Width(), w->Height());
  out->width = size.right;
  out->height = size.bottom;
  // Pixels that fall outside the top-level frame keep this 0.
  out->pixels.assign(size_t(out->width) * out->height, 0);
  for (int y = 0; y < out->height; y++)
    for (int x = 0; x < out->width; x++) {
      int fx = o.x + x, fy = o.y + y;
      if (fx >= 0 && fy >= 0 && fx < top->Width() && fy < top->Height())
        out->pixels[size_t(y) * out->width + x] = top->frame[size_t(fy) * top->framePitch + fx];
    }
  return true;
}

const char *FontFile() { return layer::FontFilePath(); }

bool CursorInfo(HCURSOR cursor, int *width, int *height, int *hotX, int *hotY) {
  return layer::CursorPicture(cursor, width, height, hotX, hotY);
}

}  // namespace testsupport
