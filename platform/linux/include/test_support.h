// Test support for the Linux layer; not part of Win32 and never used by the
// game. Tests drive real windows with it: input goes in through the same
// path as SDL's own events (so it reaches windows exactly as a user's would),
// the message loop runs until a condition holds, and what a window shows can
// be read back and saved.
//
// All functions must be called on the thread that owns the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform.h"

namespace testsupport {

// Mouse input at client coordinates of a window (any window: child windows
// are found by hit-testing, just as for the real pointer).
enum MouseButton { BUTTON_LEFT, BUTTON_RIGHT, BUTTON_MIDDLE };
void MouseMove(HWND window, int x, int y);
void MouseDown(HWND window, int x, int y, MouseButton button = BUTTON_LEFT);
void MouseUp(HWND window, int x, int y, MouseButton button = BUTTON_LEFT);
// Down and up at the same place.
void Click(HWND window, int x, int y, MouseButton button = BUTTON_LEFT);
// The wheel turned by notches (positive away from the user), the cursor
// where it is; the message goes to the focus window.
void MouseWheel(int notches);

// Keys by virtual-key code; VK_SHIFT and VK_CONTROL held down change the
// flags of later mouse messages and the keys' meaning, as real ones do.
void KeyDown(UINT virtualKey);
void KeyUp(UINT virtualKey);
void PressKey(UINT virtualKey);  // down and up
// Text as an input method delivers it: UTF-8, turned into WM_CHAR in GBK.
void TypeText(const char *utf8);

// Runs the message loop (sent, posted and input messages, paints, timers)
// until done() holds or timeoutMs has passed; returns done(). A WM_QUIT
// met on the way ends the run and is remembered (QuitSeen).
bool PumpUntil(const std::function<bool()> &done, unsigned timeoutMs = 5000);
// Handles everything that is pending now, without waiting for timers.
void PumpPending();
// The next message that is pending now, taken from the queue; false when
// there is none (what a PeekMessage with PM_REMOVE would give).
bool TakeMessage(MSG *msg);
bool QuitSeen(int *exitCode = nullptr);
void ClearQuit();

// A fake clock for timers: while it is on, timers fall due only when the
// test advances it, so timer tests do not depend on scheduling.
void UseManualClock(bool on);
void AdvanceClock(unsigned ms);

// A window's pixels as they are composed on its top-level window.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
  // COLORREF of one pixel (0x00BBGGRR), as GetPixel would give it.
  COLORREF At(int x, int y) const;
};
// The client area (clientOnly) or the whole window rectangle, border
// included. False for a window that does not exist.
bool Capture(HWND window, Image *out, bool clientOnly = true);

// The font file that the layer found through fontconfig (empty if none).
const char *FontFile();

// What a cursor or icon handle holds: its size and hot spot (false for a
// system cursor or a handle that names none).
bool CursorInfo(HCURSOR cursor, int *width, int *height, int *hotX, int *hotY);

}  // namespace testsupport
