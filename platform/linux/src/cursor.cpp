// Cursors and icons: the system cursors by their IDC_ numbers, cursor and
// icon resources (RT_GROUP_CURSOR / RT_CURSOR and RT_GROUP_ICON / RT_ICON, as
// a resource compiler stores them), SetCursor and the ShowCursor counter.
//
// Handles point at CursorObject records that live until the process ends,
// as shared cursors and icons do on Windows; SDL cursors are made when first
// set, because a class may load its cursor before there is any display.
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "layer.h"

namespace layer {

struct CursorObject {
  int system = 0;  // IDC_ number, or 0 for a picture
  int hotX = 0, hotY = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // for pictures
  SDL_Cursor *sdl = nullptr;
  SDL_Surface *surface = nullptr;  // icons
};

namespace {

std::mutex lock;
std::set<const void *> &Live() {
  static auto *live = new std::set<const void *>;
  return *live;
}
HCURSOR current = nullptr;
bool cursorSet = false;  // until the first SetCursor the arrow shows
int showCount = 0;

CursorObject *Lookup(const void *h) {
  std::lock_guard<std::mutex> guard(lock);
  return Live().count(h) ? static_cast<CursorObject *>(const_cast<void *>(h)) : nullptr;
}

HCURSOR Keep(CursorObject *c) {
  std::lock_guard<std::mutex> guard(lock);
  Live().insert(c);
  return static_cast<HCURSOR>(static_cast<void *>(c));
}

HCURSOR SystemCursor(int id) {
  static std::mutex once;
  static std::vector<std::pair<int, HCURSOR>> made;
  std::lock_guard<std::mutex> guard(once);
  for (auto &m : made)
    if (m.first == id) return m.second;
  auto *c = new CursorObject;
  c->system = id;
  HCURSOR h = Keep(c);
  made.emplace_back(id, h);
  return h;
}

SDL_Cursor *SdlCursor(CursorObject *c) {
  if (c->sdl || !VideoStarted()) return c->sdl;
  if (c->system) {
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (c->system) {
      case 32513: id = SDL_SYSTEM_CURSOR_IBEAM; break;
      case 32514: id = SDL_SYSTEM_CURSOR_WAIT; break;
      case 32515: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
      case 32649: id = SDL_SYSTEM_CURSOR_HAND; break;
      case 32650: id = SDL_SYSTEM_CURSOR_WAITARROW; break;
      default: break;
    }
    c->sdl = SDL_CreateSystemCursor(id);
  } else if (!c->argb.empty()) {
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(c->argb.data(), c->width, c->height, 32, c->width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      c->sdl = SDL_CreateColorCursor(s, c->hotX, c->hotY);
      SDL_FreeSurface(s);
    }
  }
  return c->sdl;
}

}  // namespace

// Decodes one RT_CURSOR or RT_ICON image: a DIB whose height counts the
// colour rows and the AND mask rows together (a PNG image is not expected
// in a 32 x 32 cursor or a 16-colour icon and is refused).
bool DecodeIconImage(const uint8_t *data, size_t size, int *width, int *height, std::vector<uint32_t> *argb) {
  if (size < 40) return false;
  auto u16 = [data](size_t o) { return uint32_t(data[o]) | uint32_t(data[o + 1]) << 8; };
  auto u32 = [data](size_t o) {
    return uint32_t(data[o]) | uint32_t(data[o + 1]) << 8 | uint32_t(data[o + 2]) << 16 |
           uint32_t(data[o + 3]) << 24;
  };
  uint32_t headerSize = u32(0);
  int w = int32_t(u32(4)), h2 = int32_t(u32(8)) / 2;
  uint32_t bits = u16(14), compression = u32(16), used = u32(32);
  if (headerSize < 40 || w <= 0 || w > 256 || h2 <= 0 || h2 > 256 || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  size_t colours = bits <= 8 ? (used ? used : (1u << bits)) : 0;
  size_t paletteAt = headerSize, pixelsAt = paletteAt + colours * 4;
  size_t xorStride = ((size_t(w) * bits + 31) / 32) * 4, andStride = ((size_t(w) + 31) / 32) * 4;
  size_t andAt = pixelsAt + xorStride * size_t(h2);
  if (andAt + andStride * size_t(h2) > size) return false;
  argb->assign(size_t(w) * h2, 0);
  for (int y = 0; y < h2; y++) {
    const uint8_t *row = data + pixelsAt + xorStride * size_t(h2 - 1 - y);  // bottom-up
    const uint8_t *mask = data + andAt + andStride * size_t(h2 - 1 - y);
    for (int x = 0; x < w; x++) {
      uint32_t rgb = 0, alpha = 255;
      if (bits <= 8) {
        size_t index = bits == 8   ? row[x]
                       : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                   : (row[x / 8] >> (7 - x % 8)) & 1;
        if (index >= colours) index = 0;
        const uint8_t *p = data + paletteAt + index * 4;
        rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      } else {
        const uint8_t *p = row + size_t(x) * (bits / 8);
        rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        if (bits == 32) alpha = p[3];
      }
      bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
      if (transparent) alpha = 0;
      (*argb)[size_t(y) * w + x] = alpha << 24 | rgb;
    }
  }
  *width = w;
  *height = h2;
  return true;
}

// Finds the image of a group resource (RT_GROUP_CURSOR or RT_GROUP_ICON)
// closest to the wanted width and decodes it.
bool LoadGroupImage(HINSTANCE instance, LPCSTR name, bool cursor, int wantWidth, CursorObject *out) {
  HRSRC group = FindResourceA(instance, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON);
  if (!group) return false;
  auto *dir = static_cast<const uint8_t *>(LockResource(LoadResource(instance, group)));
  DWORD size = SizeofResource(instance, group);
  if (!dir || size < 6) return false;
  auto u16 = [](const uint8_t *p) { return int(p[0] | p[1] << 8); };
  int count = u16(dir + 4);
  if (size < 6 + 14u * unsigned(count)) return false;
  int bestId = -1, bestScore = 1 << 30;
  for (int i = 0; i < count; i++) {
    const uint8_t *e = dir + 6 + 14 * i;
    int width = cursor ? u16(e) : (e[0] ? e[0] : 256);
    int score = std::abs(width - wantWidth);
    if (score < bestScore) {
      bestScore = score;
      bestId = u16(e + 12);
    }
  }
  if (bestId < 0) return false;
  HRSRC image = FindResourceA(instance, MAKEINTRESOURCEA(bestId), cursor ? RT_CURSOR : RT_ICON);
  if (!image) return false;
  auto *data = static_cast<const uint8_t *>(LockResource(LoadResource(instance, image)));
  DWORD bytes = SizeofResource(instance, image);
  if (!data) return false;
  if (cursor) {
    if (bytes < 4) return false;
    out->hotX = u16(data);
    out->hotY = u16(data + 2);
    data += 4;
    bytes -= 4;
  }
  return DecodeIconImage(data, bytes, &out->width, &out->height, &out->argb);
}

void ApplyWindowIcon(Window *w) {
  if (!w->sdl || !w->cls) return;
  CursorObject *icon = Lookup(w->cls->icon);
  if (!icon || icon->argb.empty()) return;
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(icon->argb.data(), icon->width, icon->height, 32,
                                                      icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(w->sdl, s);
  SDL_FreeSurface(s);
}

}  // namespace layer

using namespace layer;

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!instance) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = int(reinterpret_cast<uintptr_t>(name));
    switch (id) {
      case 32512:
      case 32513:
      case 32514:
      case 32515:
      case 32649:
      case 32650: return SystemCursor(id);
      default: LAYER_UNSUPPORTED("system cursor", id); return nullptr;
    }
  }
  auto *c = new CursorObject;
  if (!LoadGroupImage(instance, name, true, 32, c)) {
    delete c;
    return nullptr;
  }
  return Keep(c);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!instance) {
    if (name == IDI_APPLICATION) return static_cast<HICON>(SystemCursor(32512));
    LAYER_UNSUPPORTED("system icon", reinterpret_cast<uintptr_t>(name));
    return nullptr;
  }
  auto *c = new CursorObject;
  if (!LoadGroupImage(instance, name, false, 32, c)) {
    delete c;
    return nullptr;
  }
  return static_cast<HICON>(Keep(c));
}

namespace {

// The cursor is seen only over a window on the screen: until one is shown
// the calls are only recorded (start-up sets the wait cursor while its
// window is still hidden, and making it would read the cursor theme and
// send its frames to the display for nothing).
bool CursorSeen() {
  if (!VideoStarted()) return false;
  for (Window *w : TopLevelWindows())
    if (w->sdl && (w->style & WS_VISIBLE)) return true;
  return false;
}

void ApplyCursor() {
  CursorObject *c = Lookup(current);
  if (c)
    if (SDL_Cursor *s = SdlCursor(c)) SDL_SetCursor(s);
  SDL_ShowCursor(showCount >= 0 && (current || !cursorSet) ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

namespace layer {
void ApplyCursorOnShow() {
  if (VideoStarted()) ApplyCursor();
}
}  // namespace layer

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = current;
  CursorObject *c = Lookup(cursor);
  if (cursor && !c) return previous;
  current = cursor;
  cursorSet = true;
  if (CursorSeen()) ApplyCursor();
  return previous;
}

int WINAPI ShowCursor(BOOL show) {
  showCount += show ? 1 : -1;
  if (CursorSeen()) SDL_ShowCursor(showCount >= 0 && (current || !cursorSet) ? SDL_ENABLE : SDL_DISABLE);
  return showCount;
}

namespace layer {
bool CursorPicture(HCURSOR cursor, int *width, int *height, int *hotX, int *hotY) {
  CursorObject *c = Lookup(cursor);
  if (!c || c->argb.empty()) return false;
  *width = c->width;
  *height = c->height;
  *hotX = c->hotX;
  *hotY = c->hotY;
  return true;
}
}  // namespace layer
