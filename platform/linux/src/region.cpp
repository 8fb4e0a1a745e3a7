// Regions: sets of pixels kept as disjoint rectangles. The game's regions are
// few and small (a clip rectangle, a rounded panel, the children cut out of a
// parent), so plain rectangle lists with pairwise operations are fast enough
// and easy to trust.
#include <algorithm>
#include <cmath>

#include "layer.h"

namespace layer {

Region Region::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  Region out;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return out;
  width = std::min(std::abs(width), w);
  height = std::min(std::abs(height), h);
  if (width < 2 || height < 2) return Region(MakeRect(left, top, right, bottom));
  // Each corner is a quarter of a width x height ellipse. A row of the
  // corner band is cut where the ellipse passes the row's centre line.
  double a = width / 2.0, b = height / 2.0;
  int band = (height + 1) / 2;
  auto inset = [&](int row) {  // row 0 is the outermost
    double dy = b - (row + 0.5);
    if (dy <= 0) return 0;
    double dx = a * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (b * b)));
    return static_cast<int>(std::lround(a - dx));
  };
  for (int i = 0; i < band && i < h / 2; i++) {
    int in = inset(i);
    out.rects_.push_back(MakeRect(left + in, top + i, right - in, top + i + 1));
  }
  int middleTop = top + std::min(band, h / 2);
  int middleBottom = bottom - std::min(band, h / 2);
  if (middleTop < middleBottom) out.rects_.push_back(MakeRect(left, middleTop, right, middleBottom));
  for (int i = std::min(band, h / 2) - 1; i >= 0; i--) {
    int in = inset(i);
    out.rects_.push_back(MakeRect(left + in, bottom - i - 1, right - in, bottom - i));
  }
  return out;
}

RECT Region::Bounds() const {
  RECT b = MakeRect(0, 0, 0, 0);
  for (const RECT &r : rects_) b = RectUnion(b, r);
  return b;
}

bool Region::Contains(int x, int y) const {
  for (const RECT &r : rects_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

void Region::Offset(int dx, int dy) {
  for (RECT &r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

Region Region::Intersect(const RECT &r) const {
  Region out;
  for (const RECT &a : rects_) {
    RECT i = RectIntersect(a, r);
    if (!RectEmpty(i)) out.rects_.push_back(i);
  }
  return out;
}

Region Region::Intersect(const Region &other) const {
  Region out;
  for (const RECT &a : rects_)
    for (const RECT &b : other.rects_) {
      RECT i = RectIntersect(a, b);
      if (!RectEmpty(i)) out.rects_.push_back(i);
    }
  return out;
}

Region Region::Subtract(const RECT &cut) const {
  Region out;
  for (const RECT &a : rects_) {
    RECT i = RectIntersect(a, cut);
    if (RectEmpty(i)) {
      out.rects_.push_back(a);
      continue;
    }
    // Up to four pieces: above, below, left and right of the cut.
    if (a.top < i.top) out.rects_.push_back(MakeRect(a.left, a.top, a.right, i.top));
    if (i.bottom < a.bottom) out.rects_.push_back(MakeRect(a.left, i.bottom, a.right, a.bottom));
    if (a.left < i.left) out.rects_.push_back(MakeRect(a.left, i.top, i.left, i.bottom));
    if (i.right < a.right) out.rects_.push_back(MakeRect(i.right, i.top, a.right, i.bottom));
  }
  return out;
}

Region Region::Subtract(const Region &other) const {
  Region out = *this;
  for (const RECT &b : other.rects_) {
    if (out.Empty()) break;
    out = out.Subtract(b);
  }
  return out;
}

Region Region::Union(const Region &other) const {
  if (Empty()) return other;
  Region out = *this;
  Region extra = other.Subtract(*this);
  out.rects_.insert(out.rects_.end(), extra.rects_.begin(), extra.rects_.end());
  // A long run of one-pixel invalidations would otherwise keep growing the
  // list; a bounding box is only a cheap first test.
  if (out.rects_.size() > 256) {
    RECT b = out.Bounds();
    Region missing = Region(b).Subtract(out);
    if (missing.Empty()) return Region(b);
  }
  return out;
}

Region Region::Xor(const Region &other) const { return Subtract(other).Union(other.Subtract(*this)); }

bool Region::Equals(const Region &other) const {
  return Subtract(other).Empty() && other.Subtract(*this).Empty();
}

}  // namespace layer

using namespace layer;

namespace {

HRGN NewRegion(const Region &r) {
  auto *obj = new RegionObject;
  obj->region = r;
  return static_cast<HRGN>(RegisterObject(obj));
}

}  // namespace

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return NewRegion(Region(MakeRect(left, top, right, bottom)));
}

HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  return NewRegion(Region::RoundRect(left, top, right, bottom, width, height));
}
