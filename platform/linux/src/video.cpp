// SDL's side of the windows: starting the video subsystem on the first
// window, one borderless SDL window for each top-level window, and putting
// the frame buffers on the screen.
//
// A program that cannot show its windows ends with a line saying why: no
// display to start on, or the display gone while it runs.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "layer.h"

namespace layer {

namespace {

bool started = false;
// Read by other threads that wake the UI thread.
std::atomic<bool> haveVideo{false};
std::atomic<Uint32> wakeEvent{0};
bool headless = true;

}  // namespace

bool VideoStarted() { return haveVideo; }
bool VideoIsHeadless() { return headless; }

namespace {

bool Set(const char *name) {
  const char *value = std::getenv(name);
  return value && *value;
}

// Xlib's own handler for a lost connection calls exit(), and what runs
// during exit (SDL's window teardown among it) talks to the dead server
// again and can spin for ever. This one says why in one line and ends the
// process at once, running nothing.
int DisplayLost(void *) {
  std::fprintf(stderr, "%s: lost the display (the X server closed the connection)\n",
               program_invocation_short_name);
  std::fflush(stderr);
  _exit(1);
}

// SDL loads Xlib itself; take it only if SDL has, so that other drivers
// need nothing of X.
void WatchForLostDisplay() {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // A write to the dead server's socket raises SIGPIPE, which would end the
  // game silently before Xlib sees the error and calls the handler; ignored,
  // the write fails and the handler says why. Our own sockets never raise it.
  signal(SIGPIPE, SIG_IGN);
  void *x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  using IoErrorHandler = int (*)(void *);
  auto setHandler = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(x11, "XSetIOErrorHandler"));
  if (setHandler) setHandler(DisplayLost);
}

}  // namespace

bool StartVideo() {
  if (started) return haveVideo;
  started = true;
  // A program with no screen to show on ends instead of running unseen.
  // Tests and benches ask for the offscreen driver by name, and get it.
  if (!Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "no display: set DISPLAY, or run under Xvfb\n");
    std::exit(1);
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL_QUIT then means SIGINT or SIGTERM only; a window's own close
  // request comes as SDL_WINDOWEVENT_CLOSE.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The frame goes to the screen as plain pixels (X shared memory, or the
  // offscreen driver's buffer); a GL renderer in between (software GL on a
  // headless machine) would cost more than the whole frame's composition.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    std::exit(1);
  }
  const char *driver = SDL_GetCurrentVideoDriver();
  headless = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  // SDL falls back to its offscreen driver when the display named cannot
  // be opened; only a caller that asked for it gets it.
  if (headless && !Set("SDL_VIDEODRIVER")) {
    std::fprintf(stderr, "no display: cannot open %s\n",
                 Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : std::getenv("DISPLAY"));
    std::exit(1);
  }
  haveVideo = true;
  WatchForLostDisplay();
  wakeEvent = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  return true;
}

void WakeVideoThread() {
  if (!haveVideo || wakeEvent == (Uint32)-1) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = wakeEvent;
  SDL_PushEvent(&e);
}

void CreateSdlWindow(Window *w) {
  if (!haveVideo) return;
  std::string title = GbkToUtf8(w->text);
  w->sdl = SDL_CreateWindow(title.c_str(), w->rect.left, w->rect.top, std::max(1, w->Width()),
                            std::max(1, w->Height()), SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  if (w->sdl) SDL_SetWindowData(w->sdl, "layer", w->handle);
}

namespace {

// The window surface, when the frame can live in it: 0x00RRGGBB words and
// the window's own size.
SDL_Surface *SameFormatSurface(Window *top) {
  SDL_Surface *s = SDL_GetWindowSurface(top->sdl);
  if (!s || s->w != top->Width() || s->h != top->Height() || s->format->BytesPerPixel != 4) return nullptr;
  bool same = s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
  return same ? s : nullptr;
}

void CopyRows(uint32_t *to, int toPitch, const uint32_t *from, int fromPitch, int width, int height) {
  for (int y = 0; y < height; y++)
    std::memcpy(to + size_t(y) * toPitch, from + size_t(y) * fromPitch, size_t(width) * 4);
}

// The frame moves into the window surface: drawing then goes straight to
// what SDL shows.
bool BindFrame(Window *top) {
  SDL_Surface *s = SameFormatSurface(top);
  if (!s || (s->pitch % 4) != 0) return false;
  auto *pixels = static_cast<uint32_t *>(s->pixels);
  CopyRows(pixels, s->pitch / 4, top->frame, top->framePitch, top->Width(), top->Height());
  top->frame = pixels;
  top->framePitch = s->pitch / 4;
  top->frameBound = true;
  return true;
}

// Back to the window's own pixels, keeping what the surface holds; before
// SDL frees or replaces the surface (hiding, resizing, destroying).
void UnbindFrame(Window *top) {
  if (!top->frameBound) return;
  CopyRows(top->ownFrame.get(), top->Width(), top->frame, top->framePitch, top->Width(), top->Height());
  top->frame = top->ownFrame.get();
  top->framePitch = top->Width();
  top->frameBound = false;
}

}  // namespace

void ResetFrame(Window *top) {
  size_t count = size_t(top->Width()) * top->Height();
  top->ownFrame = PixelBuffer(count);
  if (!top->ownFrame.get()) {
    std::fprintf(stderr, "%s: out of memory for a window's pixels\n", program_invocation_short_name);
    std::abort();
  }
  std::fill(top->ownFrame.get(), top->ownFrame.get() + count, 0xFFFFFFu);
  top->frame = top->ownFrame.get();
  top->framePitch = top->Width();
  top->frameBound = false;
}

void DestroySdlWindow(Window *w) {
  UnbindFrame(w);
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
}

void SyncSdlWindow(Window *w) {
  if (!w->sdl) return;
  std::string title = GbkToUtf8(w->text);
  SDL_SetWindowTitle(w->sdl, title.c_str());
  int x, y, width, height;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  SDL_GetWindowSize(w->sdl, &width, &height);
  if (x != w->rect.left || y != w->rect.top) SDL_SetWindowPosition(w->sdl, w->rect.left, w->rect.top);
  if (width != w->Width() || height != w->Height())
    SDL_SetWindowSize(w->sdl, std::max(1, w->Width()), std::max(1, w->Height()));
  bool shown = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
  bool visible = (w->style & WS_VISIBLE) != 0;
  if (visible && !shown) {
    SDL_ShowWindow(w->sdl);
    ApplyWindowIcon(w);
    ApplyCursorOnShow();
    w->dirty = MakeRect(0, 0, w->Width(), w->Height());
    // A window shown with something to paint is put on the screen by that
    // paint, as on Windows; showing the unpainted frame first would cost a
    // whole transfer to the display (and, on X, a round trip) for nothing.
    if (w->update.Empty()) Present(w);
  } else if (!visible && shown) {
    UnbindFrame(w);
    SDL_HideWindow(w->sdl);
  }
}

void Present(Window *top) {
  if (!top || RectEmpty(top->dirty)) return;
  RECT d = RectIntersect(top->dirty, MakeRect(0, 0, top->Width(), top->Height()));
  top->dirty = MakeRect(0, 0, 0, 0);
  if (!top->sdl || !(top->style & WS_VISIBLE) || RectEmpty(d)) return;
  if (!top->frameBound && BindFrame(top)) d = MakeRect(0, 0, top->Width(), top->Height());
  if (top->frameBound) {
    SDL_Rect r{d.left, d.top, d.right - d.left, d.bottom - d.top};
    if (SDL_UpdateWindowSurfaceRects(top->sdl, &r, 1) != 0) {
      // The display resized the window behind our back and SDL wants a new
      // surface: the pixels move back, and go out through the new one.
      UnbindFrame(top);
      d = MakeRect(0, 0, top->Width(), top->Height());
      if (BindFrame(top)) {
        SDL_Rect all{0, 0, top->Width(), top->Height()};
        SDL_UpdateWindowSurfaceRects(top->sdl, &all, 1);
      }
    }
  }
  if (!top->frameBound) {
    // A screen of another format or size: the frame is copied out.
    SDL_Surface *s = SDL_GetWindowSurface(top->sdl);
    if (!s || s->format->BytesPerPixel != 4) return;
    int w = std::min(top->Width(), s->w), h = std::min(top->Height(), s->h);
    d = RectIntersect(d, MakeRect(0, 0, w, h));
    if (RectEmpty(d)) return;
    bool sameFormat =
        s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
    SDL_LockSurface(s);
    for (int y = d.top; y < d.bottom; y++) {
      auto *out =
          reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(s->pixels) + size_t(y) * s->pitch) + d.left;
      const uint32_t *in = top->frame + size_t(y) * top->framePitch + d.left;
      if (sameFormat) {
        std::memcpy(out, in, size_t(d.right - d.left) * 4);
      } else {
        for (int x = 0; x < d.right - d.left; x++)
          out[x] = SDL_MapRGB(s->format, Uint8(in[x] >> 16), Uint8(in[x] >> 8), Uint8(in[x]));
      }
    }
    SDL_UnlockSurface(s);
    SDL_Rect r{d.left, d.top, d.right - d.left, d.bottom - d.top};
    SDL_UpdateWindowSurfaceRects(top->sdl, &r, 1);
  }
  // The start-up bench's stopwatch: the first frame shown with nothing
  // left to paint is the complete first frame.
  static const bool exitAfterFirstFrame = Set("GOMOKU_EXIT_AFTER_FIRST_FRAME");
  if (exitAfterFirstFrame && top->update.Empty()) {
    std::fputs("first frame\n", stdout);
    std::fflush(stdout);
    std::exit(0);
  }
}

void PresentAll() {
  for (Window *w : TopLevelWindows()) Present(w);
}

void PumpEvents(int timeoutMs) {
  if (!haveVideo) return;
  SDL_Event e;
  if (timeoutMs > 0) {
    if (!SDL_WaitEventTimeout(&e, timeoutMs)) return;
    HandleEvent(e);
  }
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

Window *WindowOfSdl(unsigned id) {
  SDL_Window *sdl = SDL_GetWindowFromID(id);
  if (!sdl) return nullptr;
  return FindWindow(static_cast<HWND>(SDL_GetWindowData(sdl, "layer")));
}

}  // namespace layer

using namespace layer;

int WINAPI GetSystemMetrics(int index) {
  SDL_Rect bounds{0, 0, 1024, 768}, usable{0, 0, 1024, 768};
  if (StartVideo()) {
    SDL_GetDisplayBounds(0, &bounds);
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
  }
  const int caption = 23;  // the height of a caption bar that the full-screen client area leaves out
  switch (index) {
    case SM_CXSCREEN: return bounds.w;
    case SM_CYSCREEN: return bounds.h;
    case SM_CXFULLSCREEN: return usable.w;
    case SM_CYFULLSCREEN: return usable.h - caption;
    default: LAYER_UNSUPPORTED("index", index); return 0;
  }
}
