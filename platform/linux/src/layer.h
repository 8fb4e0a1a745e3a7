// Internals shared by the window, message, drawing and input parts of the
// Linux layer. Nothing here is seen by game code.
//
// Picture model: every top-level window owns a frame buffer of its outer
// size; its children draw straight into it, clipped to what of them is
// visible (their rectangle, their window region, their ancestors, and their
// children when they clip children). The frame buffer is what the window
// shows: it is copied to the SDL window when painting ends, and tests read it
// back. Memory bitmaps use the same pixel format (0x00RRGGBB), so a block
// transfer is a plain loop over 32-bit words.
//
// Threads: one UI thread (the first to make a window) owns every window and
// the one message queue, so windows need no lock. Other threads may only
// send a message to a window (the call waits while the UI thread runs it, in
// GetMessage, PeekMessage or a message box), post one, and show a message
// box with no owner; anything else they do with a window stops the program. Drawing
// objects have their own small lock for the handle table only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform.h"

struct SDL_Window;
union SDL_Event;

// Win32 calls that the layer makes of itself; the game makes none of them.
DWORD WINAPI GetSysColor(int index);
HBRUSH WINAPI GetSysColorBrush(int index);
BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
HWND WINAPI SetActiveWindow(HWND window);
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// Signed coordinates packed in an LPARAM (windowsx.h on Windows, so not
// part of the layer's face).
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

namespace layer {

// ---- Failing loudly -------------------------------------------------------

// Every build stops on a flag, message or call that the layer does not
// implement, naming the function, rather than quietly doing something else.
[[noreturn]] void Unsupported(const char *function, const char *what, unsigned long long value);
#define LAYER_UNSUPPORTED(what, value) ::layer::Unsupported(__func__, what, (unsigned long long)(value))

// ---- Memory and pixels -----------------------------------------------------

// Zeroed memory for pixels and other large buffers (kernel.cpp). Blocks of
// LARGE_BLOCK bytes or more are mapped on their own, in whole 2 MiB pages
// where the system offers them; FreeZeroed needs the size asked for.
constexpr size_t LARGE_BLOCK = size_t(512) << 10;
void *AllocateZeroed(size_t bytes);
void FreeZeroed(void *block, size_t bytes);

// count pixels of that memory, null when there was none.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  explicit PixelBuffer(size_t count)
      : bytes_(count * sizeof(uint32_t)), pixels_(static_cast<uint32_t *>(AllocateZeroed(bytes_))) {}
  PixelBuffer(PixelBuffer &&other) noexcept { *this = std::move(other); }
  PixelBuffer &operator=(PixelBuffer &&other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(pixels_, other.pixels_);
    return *this;
  }
  ~PixelBuffer() { FreeZeroed(pixels_, bytes_); }
  uint32_t *get() const { return pixels_; }

 private:
  size_t bytes_ = 0;
  uint32_t *pixels_ = nullptr;
};

// ---- Pixels ---------------------------------------------------------------

inline uint32_t FromColorref(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorref(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }

// ---- Regions --------------------------------------------------------------

// A set of pixels as disjoint rectangles (right and bottom edges outside).
class Region {
 public:
  Region() = default;
  explicit Region(const RECT &r) {
    if (r.left < r.right && r.top < r.bottom) rects_.push_back(r);
  }
  static Region RoundRect(int left, int top, int right, int bottom, int width, int height);

  bool Empty() const { return rects_.empty(); }
  const std::vector<RECT> &Rects() const { return rects_; }
  RECT Bounds() const;
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);
  void Clear() { rects_.clear(); }

  Region Intersect(const Region &other) const;
  Region Intersect(const RECT &r) const;
  Region Subtract(const Region &other) const;
  Region Subtract(const RECT &r) const;
  Region Union(const Region &other) const;
  Region Xor(const Region &other) const;
  bool Equals(const Region &other) const;

 private:
  std::vector<RECT> rects_;
};

inline RECT MakeRect(int left, int top, int right, int bottom) {
  RECT r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}
inline bool RectEmpty(const RECT &r) { return r.left >= r.right || r.top >= r.bottom; }
// Empty results are (0, 0, 0, 0).
inline RECT RectIntersect(const RECT &a, const RECT &b) {
  RECT r = MakeRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom));
  return RectEmpty(r) ? MakeRect(0, 0, 0, 0) : r;
}
inline RECT RectUnion(const RECT &a, const RECT &b) {
  if (RectEmpty(a)) return b;
  if (RectEmpty(b)) return a;
  return MakeRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
}

// ---- Drawing objects ------------------------------------------------------

enum class ObjType { Dc, Bitmap, Brush, Font, Region };

struct GdiObject {
  explicit GdiObject(ObjType t) : type(t) {}
  virtual ~GdiObject() = default;
  ObjType type;
  bool stock = false;
};

struct Bitmap : GdiObject {
  // Black: fresh zeroed pages that nothing touches until the picture drawn
  // into it does. Pixels are null when there was no memory for them.
  Bitmap(int w, int h) : GdiObject(ObjType::Bitmap), width(w), height(h), pixels(size_t(w) * h) {}
  int width;
  int height;
  PixelBuffer pixels;
  HDC selectedIn = nullptr;
};

struct Brush : GdiObject {
  explicit Brush(COLORREF c, bool null = false) : GdiObject(ObjType::Brush), colour(c), hollow(null) {}
  COLORREF colour;
  bool hollow;
};

struct Font;  // text.cpp

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(ObjType::Region) {}
  Region region;
};

struct Window;

struct Dc : GdiObject {
  enum Kind { MEMORY, WINDOW, PAINT, SCREEN };
  explicit Dc(Kind k) : GdiObject(ObjType::Dc), kind(k) {}
  Kind kind;
  HWND window = nullptr;       // WINDOW and PAINT
  HBITMAP bitmap = nullptr;    // MEMORY: the selected bitmap
  Bitmap *selected = nullptr;  // and its object (a selected bitmap cannot be deleted)
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  COLORREF textColour = 0x000000;
  COLORREF bkColour = 0xFFFFFF;
  bool hasUserClip = false;
  Region userClip;    // device coordinates
  Region systemClip;  // WINDOW/PAINT: client coordinates, what may be drawn
  // The two together (and a memory context's bitmap), as transfers use
  // them: the bounds, and the rectangles only when there are more than one.
  // Worked out by UpdateClip whenever a part changes, not in each of a
  // repaint's hundreds of transfers.
  RECT clipBox{};
  Region clipParts;
  // What of the bounds the clip leaves out, when that is a few rectangles
  // (a paint's clip is the window less its child windows): a transfer
  // that meets none of them is wholly inside, one piece.
  Region clipHoles;
  bool clipHolesKnown = false;
};
// After a change of a context's clip regions or of its bitmap.
void UpdateClip(Dc *dc);

// The handle table: handles are the objects' addresses, checked against the
// set of live objects so that a stale or foreign handle fails harmlessly.
void *RegisterObject(GdiObject *object);
GdiObject *LookupObject(const void *handle, ObjType type);
void UnregisterObject(const void *handle);

inline Dc *GetDcObject(HDC dc) { return static_cast<Dc *>(LookupObject(dc, ObjType::Dc)); }
inline Bitmap *GetBitmap(HBITMAP b) { return static_cast<Bitmap *>(LookupObject(b, ObjType::Bitmap)); }
inline Brush *GetBrush(HBRUSH b) { return static_cast<Brush *>(LookupObject(b, ObjType::Brush)); }
inline RegionObject *GetRegion(HRGN r) {
  return static_cast<RegionObject *>(LookupObject(r, ObjType::Region));
}

// Where a context draws: pixels, their row pitch and size, the device
// origin inside them, and the clip in device coordinates.
struct Surface {
  uint32_t *pixels = nullptr;
  int stride = 0;  // in pixels
  int width = 0;
  int height = 0;
  int originX = 0;  // device (0, 0) inside the pixels
  int originY = 0;
  // The clip, device coordinates, already inside the pixels: its bounds,
  // and its rectangles only when it is more than that one rectangle (most
  // transfers are clipped by one). The rectangles are the context's own.
  RECT clipBox{};
  bool clipComplex = false;
  const Region *clip = nullptr;
  const Region *holes = nullptr;  // with clipComplex, when known: see Dc::clipHoles
  Window *top = nullptr;          // the top-level window whose frame buffer this is

  bool ClipEmpty() const { return RectEmpty(clipBox); }
  bool ClipContains(int x, int y) const {
    if (clipComplex) return clip->Contains(x, y);
    return x >= clipBox.left && x < clipBox.right && y >= clipBox.top && y < clipBox.bottom;
  }
  bool OutsideHoles(const RECT &area) const {
    if (!holes) return false;
    for (const RECT &h : holes->Rects())
      if (h.left < area.right && area.left < h.right && h.top < area.bottom && area.top < h.bottom)
        return false;
    return true;
  }
  // Calls part(rect) for each piece of the clip inside area; returns the
  // bounds of the pieces.
  template <class F>
  RECT EachPart(const RECT &area, F part) const {
    if (!clipComplex || OutsideHoles(area)) {
      RECT r = RectIntersect(clipBox, area);
      if (!RectEmpty(r)) part(r);
      return r;
    }
    RECT bounds = MakeRect(0, 0, 0, 0);
    for (const RECT &c : clip->Rects()) {
      RECT r = RectIntersect(c, area);
      if (RectEmpty(r)) continue;
      part(r);
      bounds = RectUnion(bounds, r);
    }
    return bounds;
  }
};
bool SurfaceOf(Dc *dc, Surface *out);
// Marks pixels of a top-level frame buffer as changed (device rect of s).
void MarkDrawn(const Surface &s, const RECT &deviceRect);
// The colour a brush handle stands for (system colour indices included).
bool BrushColour(HBRUSH brush, COLORREF *colour);
void FillDeviceRect(Dc *dc, const RECT &r, COLORREF colour);
HDC CreateWindowDc(HWND window, Dc::Kind kind, const Region &clip);

// ---- Windows --------------------------------------------------------------

struct WindowClass {
  std::string name;  // compared without regard to case
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  int windowExtra = 0;
  bool builtin = false;
};

struct Timer {
  UINT_PTR id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
};

struct Window {
  HWND handle = nullptr;
  WindowClass *cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  HWND parent = nullptr;
  std::vector<HWND> children;  // bottom of the z-order first
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  RECT rect{};  // outer rectangle: parent client coordinates, or screen for top level
  bool hasRegion = false;
  Region region;  // window coordinates
  bool destroying = false;

  // Painting.
  Region update;  // client coordinates
  bool erasePending = false;
  bool ncDirty = false;  // the border needs drawing

  std::vector<Timer> timers;

  // Top level only.
  SDL_Window *sdl = nullptr;
  // The frame buffer, outer size, 0x00RRGGBB: the window's own pixels, or
  // while it is shown in a screen of that format the SDL window surface
  // itself, so that presenting copies nothing (BindFrame, video.cpp).
  PixelBuffer ownFrame;
  uint32_t *frame = nullptr;
  int framePitch = 0;  // pixels from one row of the frame to the next
  bool frameBound = false;
  RECT dirty{};  // frame pixels changed since the last present
  HICON iconBig = nullptr;

  // Built-in controls keep their state here (the edit control's).
  void *control = nullptr;
  void (*freeControl)(void *) = nullptr;
  HFONT font = nullptr;

  int Border() const { return (style & WS_BORDER) ? 1 : 0; }
  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

// Looks a window up; null for a handle that names none. On any thread but
// the UI thread it stops the program.
Window *FindWindow(HWND handle);
Window *TopLevelOf(Window *w);
// Client origin of w inside its top-level frame buffer.
POINT ClientOriginInFrame(Window *w);
// Window origin (outer top-left) inside its top-level frame buffer.
POINT WindowOriginInFrame(Window *w);
POINT ClientOriginOnScreen(Window *w);
RECT ClientRectOf(Window *w);  // (0, 0, width, height) of the client area
bool IsVisibleChain(Window *w);
// The pixels of w in frame coordinates, its window region applied.
Region ShapeInFrame(Window *w);
// Clips r (frame coordinates, part of w) by w's shape, its ancestors' client
// areas and shapes, and the siblings above it where they clip.
Region ClipByChain(Window *w, Region r);
// What of the client area may be drawn now (client coordinates).
Region VisibleClientRegion(Window *w);
// What of the whole window may be drawn (window coordinates).
Region VisibleWindowRegion(Window *w);
// Deepest visible window at a screen point, or null.
Window *WindowFromScreenPoint(int x, int y);
// The top-level windows, bottom of the z-order first.
std::vector<Window *> TopLevelWindows();
WindowClass *FindClass(const char *name);
void RegisterBuiltinClasses();

// Invalidates a client-coordinate region of w; erase asks for
// WM_ERASEBKGND. Children: none, those under r unless w clips its children
// (InvalidateRect), or all under r (w was shown, moved or reshaped, so its
// children's pixels are gone too).
enum class Children { NONE, UNLESS_CLIPPED, ALL };
void InvalidateRegion(Window *w, const Region &r, bool erase, Children children);
void InvalidateParentArea(Window *w);
// Sends WM_PAINT now to w (and its children when asked) if they are invalid.
void PaintNow(Window *w, bool children);
void DrawBorder(Window *w);

LRESULT CallProc(Window *w, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- The UI thread and its queue ------------------------------------------

// What GetMessage reads, and the state that follows the retrieved messages.
// The UI thread's alone.
struct Queue {
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quitCode = 0;
  DWORD lastMessagePos = 0;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  // Button, Shift and Control state as of the last input message retrieved.
  unsigned syncButtons = 0;
  bool syncShift = false, syncControl = false;
};
extern Queue gQueue;

// Whether the caller is the UI thread; before any window, every thread is.
bool OnUiThread();
// Makes the caller the UI thread; stops the program on any other thread
// once one is chosen.
void BecomeUiThread(const char *function);
// Stops the program unless the caller is the UI thread.
void RequireUiThread(const char *function);
// Runs the messages other threads have sent; true if there were any.
bool HandleSentMessages();
size_t PendingSends();  // sent and not yet taken (tests)
// Windows other threads may send to: a send to any other handle, or one
// still waiting when its window goes, is answered 0 at once, as Windows
// does, instead of waiting for a UI thread that will never run it.
void NoteWindowCreated(HWND window);
void NoteWindowDestroyed(HWND window);
// Wakes the UI thread from its wait (any thread).
void WakeUiThread();
// On the UI thread: runs what other threads send until done() holds.
void WaitWhileSending(const std::function<bool()> &done);
uint64_t NowMs();
void PostInput(const MSG &msg);

// ---- Video and input (video.cpp, input.cpp) ------------------------------

// Starts SDL video once, on the first window. False when there is no
// display at all; windows then live only in memory.
bool VideoStarted();
bool StartVideo();
bool VideoIsHeadless();  // offscreen, dummy or none: no real pointer
void CreateSdlWindow(Window *w);
void DestroySdlWindow(Window *w);
void SyncSdlWindow(Window *w);  // position, size, visibility, title
void Present(Window *top);      // puts the dirty frame on the screen
// A fresh white frame of the window's size, its own (any surface let go).
void ResetFrame(Window *top);
void ApplyWindowIcon(Window *w);  // the class icon on the SDL window (cursor.cpp)
void ApplyCursorOnShow();         // the cursor SetCursor chose, once a window shows (cursor.cpp)
// A cursor or icon made from a picture: its size and hot spot.
bool CursorPicture(HCURSOR cursor, int *width, int *height, int *hotX, int *hotY);
Window *WindowOfSdl(unsigned sdlWindowId);
void PresentAll();
// Reads SDL's events and turns them into messages; block waits at most
// timeoutMs for one when nothing is pending.
void PumpEvents(int timeoutMs);
void HandleEvent(const SDL_Event &e);
void WakeVideoThread();

// Raw input, from SDL's events or from the tests, in screen coordinates.
// Messages are made from it when they are retrieved, as Windows does: the
// mouse goes to the capture or the window under the point, keys to the focus.
void InputMouseMove(int screenX, int screenY);
void InputMouseButton(int screenX, int screenY, unsigned button /* MK_xBUTTON */, bool down);
void InputKey(UINT virtualKey, bool down, bool repeat);
void InputMouseWheel(int delta /* WHEEL_DELTA a notch */);
void InputText(const char *utf8);
// Completes an input message taken from the queue: finds its window and
// client coordinates. False when it has no window to go to.
bool ResolveInput(MSG *msg, bool remove);
bool NextMessage(MSG *msg, bool remove, bool wait);

extern POINT gCursor;      // screen coordinates
extern unsigned gButtons;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON held
extern bool gShift, gControl;
unsigned KeyFlags();
void RouteMouse(UINT message, int screenX, int screenY);
// Modal move of a top-level window while the button pressed is down.
void DragWindow(Window *w);
// Sends WM_CLOSE to every top-level window.
void CloseAllWindows();

// ---- Text (text.cpp) ------------------------------------------------------

std::string GbkToUtf8(const std::string &gbk);
std::string Utf8ToGbk(const std::string &utf8);
// One GBK character starting at text[i]: its length in bytes (1 or 2).
int GbkCharLength(const std::string &text, size_t i);
uint32_t GbkCharToCodepoint(const char *bytes, int length);

// Width in pixels of GBK text in a font (null: DEFAULT_GUI_FONT).
int TextWidth(HFONT font, const std::string &gbk);
int CharAdvance(HFONT font, uint32_t codepoint);
int FontLineHeight(HFONT font);
// Draws GBK text with its top-left at (x, y) device coordinates.
void DrawText(Dc *dc, int x, int y, const std::string &gbk, COLORREF colour);
HFONT DefaultGuiFont();
const char *FontFilePath();
HFONT SystemFont();
void DeleteFontObject(GdiObject *font);

// ---- Edit control (edit.cpp) ---------------------------------------------

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Timing for tests -----------------------------------------------------

// A clock of the tests' own that NowMs reads instead of the monotonic one
// while it is set (test_support.cpp); the game never sets it.
extern uint64_t (*gClockOverride)();

}  // namespace layer
