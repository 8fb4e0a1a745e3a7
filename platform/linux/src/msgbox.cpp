// MessageBoxA: the text and caption are GBK and are shown converted to
// UTF-8. The caller waits until the box is closed, as on Windows. Without a
// display (the offscreen driver, or none) the message goes to standard error.
#include <SDL2/SDL.h>

#include "layer.h"

using namespace layer;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const UINT known = MB_ICONHAND | MB_ICONEXCLAMATION | MB_ICONASTERISK | MB_TASKMODAL;
  if (type & ~known) LAYER_UNSUPPORTED("type", type & ~known);
  std::string body = GbkToUtf8(text ? text : "");
  // A null caption is "Error" on Windows.
  std::string title = caption ? GbkToUtf8(caption) : std::string("Error");
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  switch (type & 0xF0) {
    case MB_ICONHAND: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONEXCLAMATION: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
  }
  SDL_Window *parent = nullptr;
  if (Window *w = FindWindow(owner)) parent = TopLevelOf(w)->sdl;
  if (VideoStarted() && !VideoIsHeadless() &&
      SDL_ShowSimpleMessageBox(flags, title.c_str(), body.c_str(), parent) == 0)
    return IDOK;
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), body.c_str());
  return IDOK;
}
