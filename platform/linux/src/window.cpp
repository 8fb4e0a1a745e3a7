// Window classes and windows: creation (WM_NCCREATE and WM_CREATE inside
// it), destruction (WM_DESTROY to the window, then its children), showing,
// moving, window regions, window text and subclassing through GWLP_WNDPROC.
// Where windows are and what of them shows is in geometry.cpp; the default
// window procedure in defproc.cpp.
#include <strings.h>

#include <algorithm>
#include <unordered_map>

#include "layer.h"

namespace layer {

namespace {

// Owns the live windows by handle. The static object is allocated on first use and is not deleted
// at exit, so lookups made late in shutdown still find a valid map.
std::unordered_map<HWND, Window *> &Windows() {
  static auto *windows = new std::unordered_map<HWND, Window *>;
  return *windows;
}
std::vector<HWND> &TopLevels() {  // bottom of the z-order first
  static auto *tops = new std::vector<HWND>;
  return *tops;
}
// Classes are held by pointer, so the WindowClass a window keeps in cls stays put when this vector
// grows.
std::vector<std::unique_ptr<WindowClass>> &Classes() {
  static auto *classes = new std::vector<std::unique_ptr<WindowClass>>;
  return *classes;
}
uintptr_t nextHandle = 0x10010;

// Handles count up by 4 (0x10010, then 0x10014) and are not reused. A stale handle therefore
// cannot name a newer window, and code that kept both hwnd and w may use w again once
// IsWindow(hwnd) succeeds.
HWND NewHandle() {
  HWND h = reinterpret_cast<HWND>(nextHandle);
  nextHandle += 4;
  return h;
}

// The end of the list is the top of the z-order and the front is the bottom. A handle that is not
// in the list leaves it unchanged.
void RaiseInList(std::vector<HWND> &list, HWND h, bool top) {
  auto it = std::find(list.begin(), list.end(), h);
  if (it == list.end()) return;
  list.erase(it);
  if (top)
    list.push_back(h);
  else
    list.insert(list.begin(), h);
}

void DestroyTree(Window *w);
void Forget(HWND hwnd);

// The window looked up last: a repaint's hundreds of transfers all name
// the window they paint. Forgotten with the window.
HWND lastHandle = nullptr;
// Has a meaning only while lastHandle is not null; Forget clears just the handle.
Window *lastWindow = nullptr;

}  // namespace

// The null test must come before the cache test, because a null lastHandle marks the cache as
// empty. A failed lookup leaves the cached pair as it was.
Window *FindWindow(HWND handle) {
  if (!handle) return nullptr;
  RequireUiThread(__func__);
  if (handle == lastHandle) return lastWindow;
  auto it = Windows().find(handle);
  if (it == Windows().end()) return nullptr;
  lastHandle = handle;
  lastWindow = it->second;
  return lastWindow;
}

std::vector<Window *> TopLevelWindows() {
  std::vector<Window *> out;
  for (HWND h : TopLevels())
    if (Window *w = FindWindow(h)) out.push_back(w);
  return out;
}

// Registers the built-in classes before searching, so a program cannot take the name EDIT in
// whatever case it is spelled. An atom in place of a name finds nothing.
WindowClass *FindClass(const char *name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  RegisterBuiltinClasses();
  for (auto &c : Classes())
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

void RegisterBuiltinClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  auto edit = std::make_unique<WindowClass>();
  edit->name = "EDIT";
  edit->proc = EditProc;
  edit->builtin = true;
  edit->cursor = LoadCursorA(nullptr, IDC_IBEAM);
  Classes().push_back(std::move(edit));
}

// The procedure is read from the window for each call, so a subclassing change takes effect with
// the next message. The window is not touched after the call, since the handler may have destroyed
// it.
LRESULT CallProc(Window *w, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = w->proc;
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void DrawBorder(Window *w) {
  w->ncDirty = false;
  if (!w->Border()) return;
  Region visible = VisibleWindowRegion(w);
  // The edge is a ring one pixel wide: for a 100 by 50 window, (0,0,100,50) without (1,1,99,49).
  // Cutting it with the visible region keeps the border from painting over whatever covers the
  // window.
  Region edge = Region(MakeRect(0, 0, w->Width(), w->Height()))
                    .Subtract(MakeRect(1, 1, w->Width() - 1, w->Height() - 1));
  Region paint = visible.Intersect(edge);
  if (paint.Empty()) return;
  Window *top = TopLevelOf(w);
  // The rectangles are relative to the window, while the pixels belong to the top-level window's
  // frame. With an origin of (10,20) and a pitch of 640, the window's corner is pixel 20 * 640 +
  // 10 = 12810.
  POINT o = WindowOriginInFrame(w);
  // The border is the classic window frame colour.
  for (const RECT &r : paint.Rects())
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++)
        top->frame[size_t(y + o.y) * top->framePitch + x + o.x] = 0x000000;
  RECT b = paint.Bounds();
  OffsetRect(&b, o.x, o.y);
  top->dirty = RectUnion(top->dirty, b);
}

namespace {

// After a change of visibility, place or shape: what w covered in its parent
// must be painted again by the parent (and the siblings below it).
void ExposeArea(Window *w, const Region &frameArea) {
  Window *parent = FindWindow(w->parent);
  if (!parent) return;
  // The area comes in frame coordinates but InvalidateRegion takes the parent's client
  // coordinates. If the parent's client area starts at x = 30, a frame x of 50 becomes 20.
  POINT o = ClientOriginInFrame(parent);
  Region r = frameArea;
  r.Offset(-o.x, -o.y);
  InvalidateRegion(parent, r, true, Children::UNLESS_CLIPPED);
}

void ShowInternal(Window *w, bool show, bool activate) {
  HWND hwnd = w->handle;
  // Looks at the window's own style bit only. A child with the bit set counts as visible here even
  // while its parent is hidden.
  bool visible = (w->style & WS_VISIBLE) != 0;
  if (visible == show) return;
  SendMessageA(hwnd, WM_SHOWWINDOW, show, 0);
  // The WM_SHOWWINDOW handler may destroy the window, so the pointer is looked up again before it
  // is used.
  if (!(w = FindWindow(hwnd))) return;
  if (show) {
    w->style |= WS_VISIBLE;
    w->ncDirty = true;
    InvalidateRegion(w, Region(ClientRectOf(w)), true, Children::ALL);
    // A top-level window gets its border drawn at once; a child only has ncDirty set and waits for
    // a later pass.
    if (!w->IsChild()) {
      DrawBorder(w);
      SyncSdlWindow(w);
      if (activate) {
        RaiseInList(TopLevels(), hwnd, true);
        SetActiveWindow(hwnd);
      }
    }
  } else {
    // Measured while the window still counts as shown, for ExposeArea below. A child whose parent
    // chain is hidden covered nothing, so its area is empty.
    Region covered = w->IsChild() && IsVisibleChain(FindWindow(w->parent)) ? ShapeInFrame(w) : Region();
    // Focus inside a hidden window goes to its parent.
    for (Window *f = FindWindow(gQueue.focus); f; f = FindWindow(f->parent))
      if (f == w) {
        SetFocus(w->IsChild() ? w->parent : nullptr);
        break;
      }
    // Moving the focus can run window procedures, which may destroy this window.
    if (!(w = FindWindow(hwnd))) return;
    w->style &= ~WS_VISIBLE;
    if (w->IsChild())
      ExposeArea(w, covered);
    else
      SyncSdlWindow(w);
    if (gQueue.active == hwnd) gQueue.active = nullptr;
  }
}

// Takes a window out of every table and frees it. Its children must be
// gone already.
void Forget(HWND hwnd) {
  Window *gone = FindWindow(hwnd);
  if (!gone) return;
  Queue &q = gQueue;
  if (q.focus == hwnd) q.focus = nullptr;
  if (q.capture == hwnd) q.capture = nullptr;
  if (q.active == hwnd) q.active = nullptr;
  // Messages still queued for the window are dropped, so that none is delivered to a handle that
  // no longer exists.
  q.posted.erase(
      std::remove_if(q.posted.begin(), q.posted.end(), [hwnd](const MSG &m) { return m.hwnd == hwnd; }),
      q.posted.end());
  if (Window *parent = FindWindow(gone->parent)) {
    auto &sib = parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
  } else {
    auto &tops = TopLevels();
    tops.erase(std::remove(tops.begin(), tops.end(), hwnd), tops.end());
  }
  Windows().erase(hwnd);
  // For a top-level window the cache still names hwnd here, and would hand out the freed pointer
  // if kept. For a child, the parent lookup above has already replaced it.
  if (lastHandle == hwnd) lastHandle = nullptr;
  NoteWindowDestroyed(hwnd);
  // The SDL window and the control's data are released while the Window that refers to them still
  // exists, so the delete must stay last.
  DestroySdlWindow(gone);
  if (gone->freeControl) gone->freeControl(gone->control);
  delete gone;
}

void DestroyTree(Window *w) {
  HWND hwnd = w->handle;
  // Set before WM_DESTROY goes out, so that a handler calling DestroyWindow on the same window
  // gets TRUE at once instead of starting a second teardown.
  w->destroying = true;
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  // A copy, because Forget removes each child from the parent's own list during the loop. The
  // window is looked up again since the handler has just run. Children go topmost first.
  if (Window *again = FindWindow(hwnd)) children = again->children;
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (Window *c = FindWindow(*it)) DestroyTree(c);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  Forget(hwnd);
}

}  // namespace

}  // namespace layer

using namespace layer;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA *wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName))
    return 0;
  if (wc->style & ~UINT(CS_HREDRAW | CS_VREDRAW)) LAYER_UNSUPPORTED("class style", wc->style);
  if (wc->cbClsExtra || wc->cbWndExtra) LAYER_UNSUPPORTED("extra bytes", wc->cbClsExtra + wc->cbWndExtra);
  if (wc->lpszMenuName) LAYER_UNSUPPORTED("menu", reinterpret_cast<uintptr_t>(wc->lpszMenuName));
  if (FindClass(wc->lpszClassName)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSmall = wc->hIconSm ? wc->hIconSm : wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  Classes().push_back(std::move(c));
  // The atom is 0xC000 plus the number of classes so far. FindClass has already put EDIT in the
  // list, so the first class a program registers gets 0xC002.
  return static_cast<ATOM>(0xC000 + Classes().size());
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param) {
  WindowClass *cls = FindClass(className);
  if (!cls) {
    SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
    return nullptr;
  }
  if (exStyle) LAYER_UNSUPPORTED("extended style", exStyle);
  const DWORD known = WS_POPUP | WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                      WS_BORDER | WS_SYSMENU | WS_GROUP | WS_TABSTOP;
  DWORD own = cls->builtin ? 0xFFFF : 0;  // the low word is the control's
  if (style & ~(known | own)) LAYER_UNSUPPORTED("window style", style & ~(known | own));
  Window *parentWindow = FindWindow(parent);
  if ((style & WS_CHILD) && !parentWindow) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return nullptr;
  }
  if (!(style & WS_CHILD)) parentWindow = nullptr;  // an owner, which the layer does not track
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  width = std::max(width, 0);
  height = std::max(height, 0);

  BecomeUiThread(__func__);
  auto *w = new Window;
  {
    w->handle = NewHandle();
    w->cls = cls;
    w->proc = cls->proc;
    // Created hidden, whatever was asked for, so that the ShowWindow at the end sees a change and
    // does the showing. The handlers still see the requested style in cs.style.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->rect = MakeRect(x, y, x + width, y + height);
    // The window enters the tables before its first message, so that its handlers can already use
    // the handle. A new window goes to the end of its list, on top of its siblings.
    Windows()[w->handle] = w;
    NoteWindowCreated(w->handle);
    if (parentWindow) {
      w->parent = parentWindow->handle;
      parentWindow->children.push_back(w->handle);
    } else {
      TopLevels().push_back(w->handle);
      ResetFrame(w);
      StartVideo();
      CreateSdlWindow(w);
    }
  }
  HWND hwnd = w->handle;

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A zero from WM_NCCREATE or -1 from WM_CREATE refuses the window. After a refused WM_NCCREATE,
  // WM_CREATE is not sent at all.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A handler may destroy the window and still report success.
  if (!IsWindow(hwnd)) return nullptr;
  // Width goes in the low word and height in the high word: a client area of 640 by 480 is sent as
  // 0x01E00280.
  SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientRectOf(w).right, ClientRectOf(w).bottom));
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (w->destroying) return TRUE;
  // Hiding comes before the destroying mark, so WM_SHOWWINDOW and the change of focus reach the
  // window ahead of WM_DESTROY. Those handlers may destroy it themselves, hence the second lookup.
  if (w->style & WS_VISIBLE) ShowInternal(w, false, false);
  if (!(w = FindWindow(hwnd))) return TRUE;
  DestroyTree(w);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return FindWindow(hwnd) != nullptr; }

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  Window *w = FindWindow(hwnd);
  if (!w) return FALSE;
  // Read first, because the result is the former visibility and the window may be gone after
  // ShowInternal.
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  switch (command) {
    case SW_HIDE: ShowInternal(w, false, false); break;
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: ShowInternal(w, true, true); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: ShowInternal(w, true, false); break;
    default: LAYER_UNSUPPORTED("show command", command); break;
  }
  return wasVisible;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  const UINT known = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW |
                     SWP_HIDEWINDOW | SWP_NOOWNERZORDER;
  if (flags & ~known) LAYER_UNSUPPORTED("flags", flags & ~known);
  Window *w = FindWindow(hwnd);
  if (!w) return FALSE;
  RECT old = w->rect;
  RECT now = old;
  // A move keeps the size: (10,10,110,60) moved to (30,40) becomes (30,40,130,90). The resize
  // below starts from the moved corner, so both can be done in one call.
  if (!(flags & SWP_NOMOVE)) {
    now.right = x + (old.right - old.left);
    now.bottom = y + (old.bottom - old.top);
    now.left = x;
    now.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    now.right = now.left + std::max(width, 0);
    now.bottom = now.top + std::max(height, 0);
  }
  bool moved = now.left != old.left || now.top != old.top;
  bool sized =
      (now.right - now.left) != (old.right - old.left) || (now.bottom - now.top) != (old.bottom - old.top);
  bool restack = !(flags & SWP_NOZORDER);

  if (moved || sized || restack) {
    bool visible = IsVisibleChain(w);
    // The old shape must be taken before the new rectangle is stored, as it can't be recovered
    // afterwards.
    Region before = (visible && w->IsChild()) ? ClipByChain(w, ShapeInFrame(w)) : Region();
    {
      w->rect = now;
      if (!w->IsChild() && sized) {
        ResetFrame(w);
        w->dirty = MakeRect(0, 0, w->Width(), w->Height());
      }
      if (restack) {
        std::vector<HWND> &list = w->IsChild() ? FindWindow(w->parent)->children : TopLevels();
        if (insertAfter == HWND_BOTTOM) {
          RaiseInList(list, hwnd, false);
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
          RaiseInList(list, hwnd, true);
        } else if (FindWindow(insertAfter) && insertAfter != hwnd) {
          list.erase(std::find(list.begin(), list.end(), hwnd));
          auto at = std::find(list.begin(), list.end(), insertAfter);
          // Lists run from bottom to top, so inserting before insertAfter puts the window beneath
          // it: with A, B, C, placing A after C gives B, A, C. If insertAfter is not in this list,
          // the window goes on top.
          list.insert(at == list.end() ? list.end() : at, hwnd);  // just below insertAfter
        }
      }
    }
    if (!w->IsChild()) SyncSdlWindow(w);
    if (visible && !(flags & SWP_NOREDRAW)) {
      if (w->IsChild()) {
        Region after = ClipByChain(w, ShapeInFrame(w));
        // The parent repaints only what is no longer covered. A child spanning x 0 to 100 that
        // moves right by 10 exposes 0 to 10.
        ExposeArea(w, before.Subtract(after));
        w->ncDirty = true;
        InvalidateRegion(w, Region(ClientRectOf(w)), true, Children::ALL);
      } else if (sized) {
        w->ncDirty = true;
        DrawBorder(w);
        InvalidateRegion(w, Region(ClientRectOf(w)), true, Children::ALL);
      }
    }
    if (sized && (w->cls->style & (CS_HREDRAW | CS_VREDRAW)))
      InvalidateRegion(w, Region(ClientRectOf(w)), true, Children::ALL);
    if (moved) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
    // The WM_MOVE handler may have destroyed the window, so w is used only after this test.
    if (sized && IsWindow(hwnd))
      SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientRectOf(w).right, ClientRectOf(w).bottom));
  }
  if (!IsWindow(hwnd)) return TRUE;
  if (flags & SWP_SHOWWINDOW) ShowInternal(w, true, !(flags & SWP_NOACTIVATE));
  if (flags & SWP_HIDEWINDOW) ShowInternal(w, false, false);
  return TRUE;
}

// The null insertAfter equals HWND_TOP, but SWP_NOZORDER makes SetWindowPos ignore it, so the
// stacking stays as it is.
BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

int WINAPI SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  Window *w = FindWindow(hwnd);
  if (!w) return 0;
  RegionObject *r = region ? GetRegion(region) : nullptr;
  // An unknown region handle changes nothing, whereas a null one removes the window's region and
  // gives it back its plain shape.
  if (region && !r) return 0;
  bool visible = IsVisibleChain(w);
  Region before = visible ? ClipByChain(w, ShapeInFrame(w)) : Region();
  {
    w->hasRegion = r != nullptr;
    // The shape is copied out before DeleteObject below, since r points into the object being
    // deleted.
    w->region = r ? r->region : Region();
  }
  // The region now belongs to the window.
  if (region) DeleteObject(region);
  if (visible && redraw) {
    if (w->IsChild()) ExposeArea(w, before);
    w->ncDirty = true;
    InvalidateRegion(w, Region(ClientRectOf(w)), true, Children::ALL);
  }
  return 1;
}

// Returns the value it replaces; a subclassing caller keeps the old procedure to pass messages on
// to. Zero can mean an unknown window or a former value of zero.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window *w = FindWindow(hwnd);
  if (!w) return 0;
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_USERDATA:
      previous = w->userData;
      w->userData = value;
      break;
    case GWLP_ID:
      previous = w->id;
      w->id = value;
      break;
    default: LAYER_UNSUPPORTED("index", index); break;
  }
  return previous;
}

// The text travels as a message, so the window's current procedure decides how to store it,
// subclassed or not.
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Ended early so that the caller has a valid empty string even when the window does not exist.
  buffer[0] = '\0';
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}
