// Win32 calls that only the tests and benches make: they read back what
// the game drew and where, which the game itself never asks. Linked into
// test programs, never into the game.
#include "layer.h"

using namespace layer;

COLORREF WINAPI GetPixel(HDC handle, int x, int y) {
  Dc *dc = GetDcObject(handle);
  Surface s;
  if (!dc || !SurfaceOf(dc, &s) || !s.ClipContains(x, y)) return CLR_INVALID;
  return ToColorref(s.pixels[size_t(y + s.originY) * s.stride + x + s.originX]);
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  Window *w = FindWindow(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ClientRectOf(w);
  return TRUE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  return w && IsVisibleChain(w);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (name) {
    SetLastError(126);  // ERROR_MOD_NOT_FOUND
    return nullptr;
  }
  // Any stable non-null value serves: the layer has one module.
  static char module;
  return reinterpret_cast<HMODULE>(&module);
}
