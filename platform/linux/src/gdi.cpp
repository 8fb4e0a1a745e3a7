// Device contexts, bitmaps, brushes and block transfers. All pixels are
// 0x00RRGGBB words, so the three raster operations the game uses are exact
// bitwise operations on them: SRCCOPY d = s, SRCAND d = d & s, MERGEPAINT
// d = d | ~s (the top byte always kept clear).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "layer.h"

namespace layer {

namespace {

std::mutex tableLock;
std::unordered_map<const void *, GdiObject *> &Table() {
  static auto *table = new std::unordered_map<const void *, GdiObject *>;
  return *table;
}

// Each thread remembers the handles it has looked up until any object is
// deleted: a repaint's hundreds of transfers name a handful of contexts,
// and taking the table's lock for each was a tenth of the repaint.
std::atomic<unsigned> deletions{0};
struct LookupCache {
  unsigned deletions = 0;
  const void *handle[16] = {};
};
thread_local LookupCache cache;

GdiObject *LookupAny(const void *handle) {
  if (!handle) return nullptr;
  unsigned now = deletions.load(std::memory_order_acquire);
  if (cache.deletions != now) cache = LookupCache{now, {}};
  const void *&slot = cache.handle[(reinterpret_cast<uintptr_t>(handle) >> 4) % 16];
  // A handle is its object's address.
  if (slot == handle) return static_cast<GdiObject *>(const_cast<void *>(handle));
  std::lock_guard<std::mutex> guard(tableLock);
  auto it = Table().find(handle);
  if (it == Table().end()) return nullptr;
  slot = handle;
  return it->second;
}

Bitmap *StockBitmap() {
  static Bitmap *one = [] {
    auto *b = new Bitmap(1, 1);
    b->stock = true;
    RegisterObject(b);
    return b;
  }();
  return one;
}

HBRUSH StockBrush(int index) {
  static HBRUSH brushes[6] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    const COLORREF colours[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                 RGB(64, 64, 64),    RGB(0, 0, 0),       0};
    for (int i = 0; i < 6; i++) {
      auto *b = new Brush(colours[i], i == NULL_BRUSH);
      b->stock = true;
      brushes[i] = static_cast<HBRUSH>(RegisterObject(b));
    }
  });
  return brushes[index];
}

// Pixels of a source context that a transfer may read: the device-rect
// (x, y, w, h) is cut to the source's pixel bounds; the destination rect
// moves with it.
bool ClipToSource(const Surface &src, int srcX, int srcY, RECT *dst) {
  int w = dst->right - dst->left, h = dst->bottom - dst->top;
  int px = src.originX + srcX, py = src.originY + srcY;  // source pixel of dst->left/top
  int cutLeft = std::max(0, -px), cutTop = std::max(0, -py);
  int cutRight = std::max(0, px + w - src.width), cutBottom = std::max(0, py + h - src.height);
  dst->left += cutLeft;
  dst->top += cutTop;
  dst->right -= cutRight;
  dst->bottom -= cutBottom;
  return !RectEmpty(*dst);
}

// The masked pictures' blocks (a repaint's stones are hundreds of small
// ones): eight pixels a step, one instruction where the processor has the
// wider vectors and two elsewhere, and a whole block a call.
// ThreadSanitizer cannot run the chooser, which runs before it starts.
#if defined(__SANITIZE_THREAD__)
#define WIDE_ROWS
#else
#define WIDE_ROWS __attribute__((target_clones("avx2", "default")))
#endif
typedef uint32_t Pixels8 __attribute__((vector_size(32)));

// Inlined into each of the clones below, so that it takes their
// instructions.
template <DWORD ROP, class P>
[[gnu::always_inline]] inline void Apply(P &out, const P &in) {
  if constexpr (ROP == SRCAND)
    out &= in;
  else
    out = (out | ~in) & 0xFFFFFFu;
}

// One step of eight pixels at out, read and worked out but not written.
template <DWORD ROP>
[[gnu::always_inline]] inline void Step(Pixels8 &o, const uint32_t *out, const uint32_t *in) {
  Pixels8 n;
  std::memcpy(&o, out, sizeof o);
  std::memcpy(&n, in, sizeof n);
  Apply<ROP>(o, n);
}

// A row of 9 to 32 pixels (a stone is 25) in STEPS steps, the last ending
// at the row's end and so overlapping the one before. Every step is read
// before any is written: the overlap writes the same values twice, and no
// read waits for a store it half overlaps.
template <DWORD ROP, int STEPS>
[[gnu::always_inline]] inline void NarrowRows(uint32_t *__restrict out, int outStride,
                                              const uint32_t *__restrict in, int inStride, int w, int h) {
  const int last = w - 8;
  for (int y = 0; y < h; y++, out += outStride, in += inStride) {
    Pixels8 a, b, c, z;
    Step<ROP>(a, out, in);
    if constexpr (STEPS >= 3) Step<ROP>(b, out + 8, in + 8);
    if constexpr (STEPS >= 4) Step<ROP>(c, out + 16, in + 16);
    Step<ROP>(z, out + last, in + last);
    std::memcpy(out, &a, sizeof a);
    if constexpr (STEPS >= 3) std::memcpy(out + 8, &b, sizeof b);
    if constexpr (STEPS >= 4) std::memcpy(out + 16, &c, sizeof c);
    std::memcpy(out + last, &z, sizeof z);
  }
}

// Wider rows step by eight and finish the last few pixels one by one: a
// step that overlapped the one before would read pixels just written by
// halves, which the processor makes wait.
template <DWORD ROP>
[[gnu::always_inline]] inline void EachBlockStep(uint32_t *__restrict out, int outStride,
                                                 const uint32_t *__restrict in, int inStride, int w, int h) {
  switch ((w + 7) / 8) {
    case 2: return NarrowRows<ROP, 2>(out, outStride, in, inStride, w, h);
    case 3: return NarrowRows<ROP, 3>(out, outStride, in, inStride, w, h);
    case 4: return NarrowRows<ROP, 4>(out, outStride, in, inStride, w, h);
    default: break;
  }
  const int wide = w & ~7;
  for (int y = 0; y < h; y++, out += outStride, in += inStride) {
    for (int i = 0; i < wide; i += 8) {
      Pixels8 o;
      Step<ROP>(o, out + i, in + i);
      std::memcpy(out + i, &o, sizeof o);
    }
    for (int i = wide; i < w; i++) Apply<ROP>(out[i], in[i]);
  }
}

WIDE_ROWS void AndBlock(uint32_t *out, int outStride, const uint32_t *in, int inStride, int w, int h) {
  EachBlockStep<SRCAND>(out, outStride, in, inStride, w, h);
}

WIDE_ROWS void MergePaintBlock(uint32_t *out, int outStride, const uint32_t *in, int inStride, int w, int h) {
  EachBlockStep<MERGEPAINT>(out, outStride, in, inStride, w, h);
}

}  // namespace

void *RegisterObject(GdiObject *object) {
  std::lock_guard<std::mutex> guard(tableLock);
  Table()[object] = object;
  return object;
}

GdiObject *LookupObject(const void *handle, ObjType type) {
  GdiObject *o = LookupAny(handle);
  return o && o->type == type ? o : nullptr;
}

void UnregisterObject(const void *handle) {
  std::lock_guard<std::mutex> guard(tableLock);
  Table().erase(handle);
  deletions.fetch_add(1, std::memory_order_release);
}

void UpdateClip(Dc *dc) {
  Region clip;
  if (dc->kind == Dc::MEMORY) {
    Bitmap *b = dc->selected ? dc->selected : StockBitmap();
    RECT all = MakeRect(0, 0, b->width, b->height);
    clip = dc->hasUserClip ? dc->userClip.Intersect(all) : Region(all);
  } else {
    clip = dc->hasUserClip ? dc->systemClip.Intersect(dc->userClip) : dc->systemClip;
  }
  dc->clipBox = clip.Bounds();
  dc->clipHoles = Region();
  dc->clipHolesKnown = false;
  if (clip.Rects().size() > 1) {
    // Past a few holes (a rounded corner's steps) testing them costs more
    // than going through the pieces.
    Region holes = Region(dc->clipBox).Subtract(clip);
    dc->clipHolesKnown = holes.Rects().size() <= 8;
    if (dc->clipHolesKnown) dc->clipHoles = std::move(holes);
    dc->clipParts = std::move(clip);
  } else {
    dc->clipParts.Clear();
  }
}

bool SurfaceOf(Dc *dc, Surface *out) {
  *out = Surface();
  out->clipBox = dc->clipBox;
  out->clipComplex = !dc->clipParts.Empty();
  out->clip = &dc->clipParts;
  out->holes = dc->clipHolesKnown ? &dc->clipHoles : nullptr;
  if (dc->kind == Dc::MEMORY) {
    Bitmap *b = dc->selected ? dc->selected : StockBitmap();
    out->pixels = b->pixels.get();
    out->stride = out->width = b->width;
    out->height = b->height;
    return true;
  }
  if (dc->kind == Dc::SCREEN) return false;
  Window *w = FindWindow(dc->window);
  if (!w) return false;
  Window *top = TopLevelOf(w);
  if (!top->frame) return false;
  POINT o = ClientOriginInFrame(w);
  out->pixels = top->frame;
  out->stride = top->framePitch;
  out->width = top->Width();
  out->height = top->Height();
  out->originX = o.x;
  out->originY = o.y;
  out->top = top;
  return true;
}

void MarkDrawn(const Surface &s, const RECT &deviceRect) {
  if (!s.top || RectEmpty(deviceRect)) return;
  RECT r = deviceRect;
  r.left += s.originX;
  r.right += s.originX;
  r.top += s.originY;
  r.bottom += s.originY;
  s.top->dirty = RectUnion(s.top->dirty, r);
}

bool BrushColour(HBRUSH brush, COLORREF *colour) {
  auto value = reinterpret_cast<uintptr_t>(brush);
  if (value > 0 && value <= 31) {  // (HBRUSH)(COLOR_xxx + 1), as classes use
    *colour = GetSysColor(static_cast<int>(value - 1));
    return true;
  }
  Brush *b = GetBrush(brush);
  if (!b || b->hollow) return false;
  *colour = b->colour;
  return true;
}

void FillDeviceRect(Dc *dc, const RECT &r, COLORREF colour) {
  Surface s;
  if (!SurfaceOf(dc, &s)) return;
  uint32_t p = FromColorref(colour);
  RECT drawn = s.EachPart(r, [&](const RECT &c) {
    for (int y = c.top; y < c.bottom; y++) {
      uint32_t *row = s.pixels + size_t(y + s.originY) * s.stride + s.originX;
      std::fill(row + c.left, row + c.right, p);
    }
  });
  MarkDrawn(s, drawn);
}

HDC CreateWindowDc(HWND window, Dc::Kind kind, const Region &clip) {
  auto *dc = new Dc(kind);
  dc->window = window;
  dc->systemClip = clip;
  dc->brush = StockBrush(WHITE_BRUSH);
  dc->font = SystemFont();
  UpdateClip(dc);
  return static_cast<HDC>(RegisterObject(dc));
}

}  // namespace layer

using namespace layer;

HDC WINAPI CreateCompatibleDC(HDC dc) {
  if (dc && !GetDcObject(dc)) return nullptr;
  auto *mem = new Dc(Dc::MEMORY);
  mem->brush = StockBrush(WHITE_BRUSH);
  mem->font = SystemFont();
  UpdateClip(mem);
  return static_cast<HDC>(RegisterObject(mem));
}

BOOL WINAPI DeleteDC(HDC handle) {
  Dc *dc = GetDcObject(handle);
  if (!dc) return FALSE;
  if (dc->selected) dc->selected->selectedIn = nullptr;
  UnregisterObject(handle);
  delete dc;
  return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!GetDcObject(dc) || width < 0 || height < 0) return nullptr;
  // A zero size gives the 1 x 1 stock bitmap on Windows; a fresh 1 x 1 one
  // behaves the same for drawing.
  auto *b = new Bitmap(std::max(width, 1), std::max(height, 1));
  if (!b->pixels.get()) {
    delete b;
    return nullptr;
  }
  return static_cast<HBITMAP>(RegisterObject(b));
}

HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
  Dc *dc = GetDcObject(handle);
  if (!dc || !object) return nullptr;
  auto value = reinterpret_cast<uintptr_t>(object);
  if (value <= 31) return nullptr;  // a system colour index is no object
  GdiObject *o = LookupObject(object, ObjType::Bitmap);
  if (!o) o = LookupObject(object, ObjType::Brush);
  if (!o) o = LookupObject(object, ObjType::Font);
  if (!o) o = LookupObject(object, ObjType::Region);
  if (!o) return nullptr;
  switch (o->type) {
    case ObjType::Bitmap: {
      auto *b = static_cast<Bitmap *>(o);
      if (dc->kind != Dc::MEMORY) return nullptr;
      if (b->selectedIn && b->selectedIn != handle) return nullptr;
      HGDIOBJ previous = dc->bitmap ? static_cast<HGDIOBJ>(dc->bitmap) : static_cast<HGDIOBJ>(StockBitmap());
      if (dc->selected) dc->selected->selectedIn = nullptr;
      if (b->stock) {
        dc->bitmap = nullptr;
        dc->selected = nullptr;
      } else {
        dc->bitmap = static_cast<HBITMAP>(object);
        dc->selected = b;
        b->selectedIn = handle;
      }
      UpdateClip(dc);
      return previous;
    }
    case ObjType::Brush: {
      HGDIOBJ previous = dc->brush;
      dc->brush = static_cast<HBRUSH>(object);
      return previous;
    }
    case ObjType::Font: {
      HGDIOBJ previous = dc->font;
      dc->font = static_cast<HFONT>(object);
      return previous;
    }
    case ObjType::Region:
      return reinterpret_cast<HGDIOBJ>(
          static_cast<uintptr_t>(SelectClipRgn(handle, static_cast<HRGN>(object))));
    default: return nullptr;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  GdiObject *o = LookupObject(object, ObjType::Bitmap);
  if (!o) o = LookupObject(object, ObjType::Brush);
  if (!o) o = LookupObject(object, ObjType::Font);
  if (!o) o = LookupObject(object, ObjType::Region);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->type == ObjType::Bitmap && static_cast<Bitmap *>(o)->selectedIn) return FALSE;
  UnregisterObject(object);
  if (o->type == ObjType::Font)
    DeleteFontObject(o);
  else
    delete o;
  return TRUE;
}

BOOL WINAPI PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
  Dc *dc = GetDcObject(handle);
  if (!dc) return FALSE;
  COLORREF colour;
  switch (rop) {
    case BLACKNESS: colour = 0; break;
    case WHITENESS: colour = 0xFFFFFF; break;
    case PATCOPY:
      if (!BrushColour(dc->brush, &colour)) return TRUE;
      break;
    default: LAYER_UNSUPPORTED("raster operation", rop); return FALSE;
  }
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  FillDeviceRect(dc, MakeRect(x, y, x + width, y + height), colour);
  return TRUE;
}

BOOL WINAPI BitBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY,
                   DWORD rop) {
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY)
    return PatBlt(dstHandle, x, y, width, height, rop);
  if (rop != SRCCOPY && rop != SRCAND && rop != MERGEPAINT) {
    LAYER_UNSUPPORTED("raster operation", rop);
    return FALSE;
  }
  Dc *dst = GetDcObject(dstHandle);
  Dc *src = GetDcObject(srcHandle);
  if (!dst || !src) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;  // mirroring is not used
  Surface d, s;
  if (!SurfaceOf(dst, &d)) return TRUE;  // nothing to draw on (hidden, gone)
  if (!SurfaceOf(src, &s)) return FALSE;

  RECT area = MakeRect(x, y, x + width, y + height);
  if (!ClipToSource(s, srcX, srcY, &area)) return TRUE;
  // The transfer may cut the source left/top; the offset between source and
  // destination stays fixed.
  const int dx = srcX - x + s.originX, dy = srcY - y + s.originY;  // src pixel = dst device + (dx, dy)

  // Reading and writing the same pixels: take a copy of the source first.
  std::vector<uint32_t> copy;
  const uint32_t *srcPixels = s.pixels;
  int srcStride = s.stride;
  int shiftX = 0, shiftY = 0;
  if (s.pixels == d.pixels) {
    RECT b = d.EachPart(area, [](const RECT &) {});
    int cw = b.right - b.left, ch = b.bottom - b.top;
    copy.resize(size_t(cw) * ch);
    for (int row = 0; row < ch; row++)
      std::memcpy(&copy[size_t(row) * cw], s.pixels + size_t(b.top + row + dy) * s.stride + b.left + dx,
                  size_t(cw) * 4);
    srcPixels = copy.data();
    srcStride = cw;
    shiftX = -b.left - dx;
    shiftY = -b.top - dy;
  }

  RECT drawn = d.EachPart(area, [&](const RECT &c) {
    int w = c.right - c.left, h = c.bottom - c.top;
    uint32_t *out = d.pixels + size_t(c.top + d.originY) * d.stride + c.left + d.originX;
    const uint32_t *in = srcPixels + size_t(c.top + dy + shiftY) * srcStride + c.left + dx + shiftX;
    switch (rop) {
      case SRCCOPY:
        for (int row = 0; row < h; row++, out += d.stride, in += srcStride)
          std::memcpy(out, in, size_t(w) * 4);
        break;
      case SRCAND: AndBlock(out, d.stride, in, srcStride, w, h); break;
      default: MergePaintBlock(out, d.stride, in, srcStride, w, h); break;
    }
  });
  MarkDrawn(d, drawn);
  return TRUE;
}

namespace {

template <int BYTES>
void CopyDibRow(uint32_t *__restrict out, const uint8_t *__restrict in, int count) {
  for (int i = 0; i < count; i++, in += BYTES)
    out[i] = (uint32_t(in[2]) << 16) | (uint32_t(in[1]) << 8) | in[0];
}

}  // namespace

int WINAPI SetDIBitsToDevice(HDC handle, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                             UINT startScan, UINT lines, const VOID *bits, const BITMAPINFO *info,
                             UINT colorUse) {
  Dc *dc = GetDcObject(handle);
  if (!dc || !bits || !info) return 0;
  const BITMAPINFOHEADER &h = info->bmiHeader;
  if (colorUse != DIB_RGB_COLORS) LAYER_UNSUPPORTED("colour use", colorUse);
  if (h.biCompression != BI_RGB) LAYER_UNSUPPORTED("compression", h.biCompression);
  if (h.biBitCount != 24 && h.biBitCount != 32) LAYER_UNSUPPORTED("bit count", h.biBitCount);
  if (startScan != 0) LAYER_UNSUPPORTED("start scan", startScan);
  if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || startScan != 0 ||
      colorUse != DIB_RGB_COLORS || h.biWidth <= 0 || h.biHeight == 0)
    return 0;
  const bool topDown = h.biHeight < 0;
  const int dibW = h.biWidth, dibH = topDown ? -h.biHeight : h.biHeight;
  const int bytesPerPixel = h.biBitCount / 8;
  const size_t stride = ((size_t(dibW) * h.biBitCount + 31) / 32) * 4;
  const auto *base = static_cast<const uint8_t *>(bits);

  Surface s;
  if (!SurfaceOf(dc, &s)) return int(lines);
  // Source rows in top-down numbering: the rectangle's top row.
  const int firstRow = topDown ? srcY : dibH - srcY - int(height);
  RECT area = MakeRect(x, y, x + int(width), y + int(height));
  // Cut to the DIB's own pixels and to the scan lines supplied.
  area.left += std::max(0, -srcX);
  area.right -= std::max(0, srcX + int(width) - dibW);
  area.top += std::max(0, -firstRow);
  area.bottom -= std::max(0, firstRow + int(height) - dibH);
  RECT drawn = s.EachPart(area, [&](const RECT &c) {
    for (int row = c.top; row < c.bottom; row++) {
      int t = firstRow + (row - y);  // top-down row of the DIB
      int stored = topDown ? t : dibH - 1 - t;
      if (stored < 0 || stored >= int(lines)) continue;
      const uint8_t *in = base + size_t(stored) * stride + size_t(srcX + (c.left - x)) * bytesPerPixel;
      uint32_t *out = s.pixels + size_t(row + s.originY) * s.stride + c.left + s.originX;
      // One loop per pixel size, so the compiler can unroll the copy:
      // start-up draws every picture through here.
      if (bytesPerPixel == 3)
        CopyDibRow<3>(out, in, c.right - c.left);
      else
        CopyDibRow<4>(out, in, c.right - c.left);
    }
  });
  MarkDrawn(s, drawn);
  return int(lines);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
  return static_cast<HBRUSH>(RegisterObject(new Brush(colour & 0xFFFFFF)));
}

COLORREF WINAPI SetTextColor(HDC handle, COLORREF colour) {
  Dc *dc = GetDcObject(handle);
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->textColour;
  dc->textColour = colour & 0xFFFFFF;
  return previous;
}

COLORREF WINAPI SetBkColor(HDC handle, COLORREF colour) {
  Dc *dc = GetDcObject(handle);
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->bkColour;
  dc->bkColour = colour & 0xFFFFFF;
  return previous;
}

HGDIOBJ WINAPI GetStockObject(int index) {
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return StockBrush(index);
  if (index == DEFAULT_GUI_FONT) return DefaultGuiFont();
  if (index == SYSTEM_FONT) return SystemFont();
  LAYER_UNSUPPORTED("stock object", index);
  return nullptr;
}

DWORD WINAPI GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    default: LAYER_UNSUPPORTED("colour index", index); return 0;
  }
}

HBRUSH WINAPI GetSysColorBrush(int index) {
  static std::mutex lock;
  static std::unordered_map<int, HBRUSH> brushes;
  std::lock_guard<std::mutex> guard(lock);
  HBRUSH &b = brushes[index];
  if (!b) {
    auto *brush = new Brush(GetSysColor(index));
    brush->stock = true;
    b = static_cast<HBRUSH>(RegisterObject(brush));
  }
  return b;
}

int WINAPI FillRect(HDC handle, const RECT *rect, HBRUSH brush) {
  Dc *dc = GetDcObject(handle);
  COLORREF colour;
  if (!dc || !rect || !BrushColour(brush, &colour)) return 0;
  FillDeviceRect(dc, *rect, colour);
  return 1;
}

int WINAPI SelectClipRgn(HDC handle, HRGN region) {
  Dc *dc = GetDcObject(handle);
  if (!dc) return ERROR;
  if (!region) {
    dc->hasUserClip = false;
    dc->userClip.Clear();
  } else {
    RegionObject *r = GetRegion(region);
    if (!r) return ERROR;
    dc->hasUserClip = true;
    dc->userClip = r->region;
  }
  UpdateClip(dc);
  Surface s;
  if (!SurfaceOf(dc, &s) || s.ClipEmpty()) return NULLREGION;
  return s.clipComplex ? COMPLEXREGION : SIMPLEREGION;
}

int WINAPI GetClipBox(HDC handle, LPRECT rect) {
  Dc *dc = GetDcObject(handle);
  if (!dc || !rect) return ERROR;
  Surface s;
  if (!SurfaceOf(dc, &s) || s.ClipEmpty()) {
    *rect = MakeRect(0, 0, 0, 0);
    return NULLREGION;
  }
  *rect = s.clipBox;
  return s.clipComplex ? COMPLEXREGION : SIMPLEREGION;
}

HRESULT WINAPI BufferedPaintInit(void) { return S_OK; }

HPAINTBUFFER WINAPI BeginBufferedPaint(HDC target, const RECT *rect, BP_BUFFERFORMAT format,
                                       BP_PAINTPARAMS *params, HDC *buffer) {
  if (format != BPBF_COMPATIBLEBITMAP) LAYER_UNSUPPORTED("buffer format", format);
  if (params) LAYER_UNSUPPORTED("paint parameters", 1);
  if (buffer) *buffer = nullptr;
  if (!buffer || !rect || RectEmpty(*rect) || !GetDcObject(target)) return nullptr;
  *buffer = target;
  return reinterpret_cast<HPAINTBUFFER>(target);
}

HRESULT WINAPI EndBufferedPaint(HPAINTBUFFER buffer, BOOL) { return buffer ? S_OK : E_INVALIDARG; }
