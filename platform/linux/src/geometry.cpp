// Where each window is and what of it shows: its place in its top-level
// window's frame buffer and on the screen, what its shape, its ancestors,
// the siblings above it and its children leave visible, and which window
// is under a screen point.
#include <algorithm>

#include "layer.h"

namespace layer {

namespace {

// The rectangle of w in its top-level frame buffer.
RECT WindowRectInFrame(Window *w) {
  POINT o = WindowOriginInFrame(w);
  return MakeRect(o.x, o.y, o.x + w->Width(), o.y + w->Height());
}

RECT ClientRectInFrame(Window *w) {
  POINT o = ClientOriginInFrame(w);
  RECT c = ClientRectOf(w);
  OffsetRect(&c, o.x, o.y);
  return c;
}

}  // namespace

Region ShapeInFrame(Window *w) {
  Region r(WindowRectInFrame(w));
  if (w->hasRegion) {
    Region shape = w->region;
    POINT o = WindowOriginInFrame(w);
    shape.Offset(o.x, o.y);
    r = r.Intersect(shape);
  }
  return r;
}

// Clips r (frame coordinates, part of window w) by everything that covers
// or bounds w: its shape, its ancestors' client areas and shapes, and the
// siblings above any window of the chain that clips its siblings.
Region ClipByChain(Window *w, Region r) {
  for (Window *a = w; a; a = FindWindow(a->parent)) {
    r = r.Intersect(ShapeInFrame(a));
    if (a != w) r = r.Intersect(ClientRectInFrame(a));
    Window *parent = FindWindow(a->parent);
    if (parent && (a->style & WS_CLIPSIBLINGS)) {
      auto &sib = parent->children;
      auto it = std::find(sib.begin(), sib.end(), a->handle);
      for (++it; it != sib.end(); ++it) {
        Window *s = FindWindow(*it);
        if (s && (s->style & WS_VISIBLE)) r = r.Subtract(ShapeInFrame(s));
      }
    }
  }
  return r;
}

namespace {

Region SubtractChildren(Window *w, Region r) {
  if (!(w->style & WS_CLIPCHILDREN)) return r;
  for (HWND c : w->children) {
    Window *child = FindWindow(c);
    if (child && (child->style & WS_VISIBLE)) r = r.Subtract(ShapeInFrame(child));
  }
  return r;
}

}  // namespace

Window *TopLevelOf(Window *w) {
  while (w && w->IsChild()) {
    Window *p = FindWindow(w->parent);
    if (!p) break;
    w = p;
  }
  return w;
}

POINT WindowOriginInFrame(Window *w) {
  if (!w->IsChild()) return POINT{0, 0};
  Window *p = FindWindow(w->parent);
  POINT o = p ? ClientOriginInFrame(p) : POINT{0, 0};
  o.x += w->rect.left;
  o.y += w->rect.top;
  return o;
}

POINT ClientOriginInFrame(Window *w) {
  POINT o = WindowOriginInFrame(w);
  o.x += w->Border();
  o.y += w->Border();
  return o;
}

POINT ClientOriginOnScreen(Window *w) {
  Window *top = TopLevelOf(w);
  POINT o = ClientOriginInFrame(w);
  o.x += top->rect.left;
  o.y += top->rect.top;
  return o;
}

RECT ClientRectOf(Window *w) {
  int b = w->Border();
  return MakeRect(0, 0, std::max(0, w->Width() - 2 * b), std::max(0, w->Height() - 2 * b));
}

bool IsVisibleChain(Window *w) {
  for (; w; w = FindWindow(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->IsChild()) return true;
  }
  return false;
}

Region VisibleClientRegion(Window *w) {
  if (!IsVisibleChain(w)) return Region();
  Region r = ClipByChain(w, Region(ClientRectInFrame(w)));
  r = SubtractChildren(w, r);
  POINT o = ClientOriginInFrame(w);
  r.Offset(-o.x, -o.y);
  return r;
}

Region VisibleWindowRegion(Window *w) {
  if (!IsVisibleChain(w)) return Region();
  Region r = ClipByChain(w, Region(WindowRectInFrame(w)));
  POINT o = WindowOriginInFrame(w);
  r.Offset(-o.x, -o.y);
  return r;
}

namespace {

bool ShapeContainsScreen(Window *w, int x, int y) {
  Window *top = TopLevelOf(w);
  RECT r = WindowRectInFrame(w);
  int fx = x - top->rect.left, fy = y - top->rect.top;
  if (fx < r.left || fx >= r.right || fy < r.top || fy >= r.bottom) return false;
  return !w->hasRegion || w->region.Contains(fx - r.left, fy - r.top);
}

Window *DeepestAt(Window *w, int x, int y) {
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window *c = FindWindow(*it);
    if (!c || !(c->style & WS_VISIBLE) || !ShapeContainsScreen(c, x, y)) continue;
    // Only the part inside the parent's client area is the child's.
    POINT o = ClientOriginOnScreen(w);
    RECT client = ClientRectOf(w);
    if (x - o.x < 0 || y - o.y < 0 || x - o.x >= client.right || y - o.y >= client.bottom) continue;
    return DeepestAt(c, x, y);
  }
  return w;
}

}  // namespace

Window *WindowFromScreenPoint(int x, int y) {
  std::vector<Window *> tops = TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window *w = *it;
    if ((w->style & WS_VISIBLE) && ShapeContainsScreen(w, x, y)) return DeepestAt(w, x, y);
  }
  return nullptr;
}

}  // namespace layer

using namespace layer;

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  Window *w = FindWindow(hwnd);
  if (!w || !rect) return FALSE;
  Window *top = TopLevelOf(w);
  POINT o = WindowOriginInFrame(w);
  *rect = MakeRect(top->rect.left + o.x, top->rect.top + o.y, top->rect.left + o.x + w->Width(),
                   top->rect.top + o.y + w->Height());
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  Window *w = FindWindow(hwnd);
  if (!w || !point) return FALSE;
  POINT o = ClientOriginOnScreen(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL WINAPI PtInRect(const RECT *rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}
