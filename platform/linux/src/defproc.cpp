// The default window procedure: what the layer does for any message a
// window's own procedure passes on.
#include <algorithm>

#include "layer.h"

using namespace layer;

namespace {

// A top-level window's text is its title on the desktop.
void SetTitle(Window *w) {
  // A child window's text stays in w->text alone; only a window that is not a child passes the
  // change on to SDL.
  if (!w->IsChild()) SyncSdlWindow(w);
}

}  // namespace

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *w = FindWindow(hwnd);
  // An unknown handle is answered with 0 here, so the cases below can use w without a check of
  // their own.
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
      // An integer resource name is a number in pointer form, so copying it as text would read
      // from a meaningless address.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      SetTitle(w);
      return TRUE;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty BeginPaint and EndPaint pair validates the window; without it WM_PAINT would
      // stay due.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      COLORREF colour;
      // With no brush colour the answer is 0, which says that the background was not erased.
      if (!BrushColour(w->cls->background, &colour)) return 0;
      Dc *dc = GetDcObject(reinterpret_cast<HDC>(wParam));
      if (!dc) return 0;
      FillDeviceRect(dc, ClientRectOf(w), colour);
      return 1;
    }
    case WM_SETTEXT: {
      auto *text = reinterpret_cast<const char *>(lParam);
      w->text = text ? text : "";
      SetTitle(w);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto *buffer = reinterpret_cast<char *>(lParam);
      if (!buffer || wParam == 0) return 0;
      // One byte of the buffer is kept for the terminator: with wParam 5 and seven bytes of text,
      // four are copied and 4 is returned.
      size_t n = std::min(w->text.size(), size_t(wParam) - 1);
      w->text.copy(buffer, n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETCURSOR: {
      // The parent is asked first, up the whole chain, and a nonzero answer ends the matter.
      // wParam goes up unchanged, so the class cursor chosen below is that of the window under the
      // pointer, not of w.
      if (w->IsChild() && w->parent && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) != HTCLIENT) return FALSE;
      Window *under = FindWindow(reinterpret_cast<HWND>(wParam));
      if (!under || !under->cls->cursor) return FALSE;
      SetCursor(under->cls->cursor);
      return TRUE;
    }
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) DragWindow(TopLevelOf(w));
      return 0;
    case WM_MOUSEWHEEL:  // a child that does not scroll passes the wheel on
      return w->IsChild() && w->parent ? SendMessageA(w->parent, message, wParam, lParam) : 0;
    // Both colours go into the device context and the matching brush is the answer. The edit
    // control's Paint also comes here when its parent gives no usable brush.
    case WM_CTLCOLOREDIT:
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORSTATIC:
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_GETFONT: return 0;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    // These need no default action; they are listed so that they do not reach the unsupported
    // report below.
    case WM_NULL:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
    case WM_SETFONT:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_COMMAND:
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR: return 0;
    default:
      // Messages from WM_USER up belong to the programs and controls that define them, so they get
      // 0 without a report.
      if (message >= WM_USER) return 0;
      LAYER_UNSUPPORTED("message", message);
      return 0;
  }
}
