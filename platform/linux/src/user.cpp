// Until the window layer exists there are no windows: every call on a window
// fails as Win32 does for a handle that names none.
#include "platform.h"

BOOL WINAPI InvalidateRect(HWND, const RECT *, BOOL) { return FALSE; }
BOOL WINAPI UpdateWindow(HWND) { return FALSE; }
UINT_PTR WINAPI SetTimer(HWND, UINT_PTR, UINT, TIMERPROC) { return 0; }
BOOL WINAPI KillTimer(HWND, UINT_PTR) { return FALSE; }

#include <cstdio>

// Without a window layer the message goes to standard error (as GBK bytes).
int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}
