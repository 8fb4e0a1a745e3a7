// MessageBoxA: the text and caption are GBK and are shown converted to
// UTF-8. The caller waits until the box is closed, as on Windows; the UI
// thread meanwhile answers messages sent from other threads. Without a
// display (the offscreen driver) the message goes to standard error.
#include <SDL2/SDL.h>

#include <mutex>
#include <thread>

#include "layer.h"

using namespace layer;

namespace {

void ShowBox(Uint32 flags, const std::string &title, const std::string &body, SDL_Window *parent) {
  if (SDL_ShowSimpleMessageBox(flags, title.c_str(), body.c_str(), parent) != 0)
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), body.c_str());
}

}  // namespace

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
  if (!VideoStarted() || VideoIsHeadless()) {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), body.c_str());
    return IDOK;
  }
  if (!OnUiThread()) {
    ShowBox(flags, title, body, parent);
    return IDOK;
  }
  // The box has its own loop; the UI thread meanwhile keeps answering what
  // other threads send it (a network reader waits on that), so the box runs
  // on a thread of its own.
  std::mutex lock;
  bool closed = false;
  std::thread box([&] {
    ShowBox(flags, title, body, parent);
    std::lock_guard<std::mutex> guard(lock);
    closed = true;
    WakeUiThread();
  });
  WaitWhileSending([&] {
    std::lock_guard<std::mutex> guard(lock);
    return closed;
  });
  box.join();
  return IDOK;
}
