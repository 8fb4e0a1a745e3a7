// The floor of the start-up bench: a bare SDL program that opens a window
// of the game's size the way the game's layer does (borderless, pixels
// straight to the window surface) and presents one frame.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

int main() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "start floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window *window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 650, 517,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  if (!window) return 1;
  SDL_ShowWindow(window);
  SDL_Surface *surface = SDL_GetWindowSurface(window);
  if (!surface) return 1;
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y)
    std::memset(static_cast<Uint8 *>(surface->pixels) + y * surface->pitch, 0x80, size_t(surface->w) * 4);
  SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window);
  std::fputs("first frame\n", stdout);
  std::fflush(stdout);
  return 0;
}
