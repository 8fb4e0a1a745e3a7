// Input: SDL's events become raw input in screen coordinates; the messages
// are completed when they are retrieved, as on Windows, so that a click that
// changes the focus is handled before the keys typed after it are routed,
// and a window moved in between is hit-tested where it now is.
//
// Also here: the modal move of a window by its caption, the state of Shift
// and Control as of the retrieved messages (which the edit control and
// TranslateMessage read), and the cursor position.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "layer.h"

namespace layer {

POINT gCursor{0, 0};
unsigned gButtons = 0;
bool gShift = false, gControl = false;

namespace {

bool dragging = false;

UINT MapKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return UINT('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return UINT('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return UINT(VK_F1 + (key - SDLK_F1));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return UINT(0x61 + (key - SDLK_KP_1));
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    // The punctuation keys of a US layout (VK_OEM_*), and the keypad.
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    default: return 0;  // no message; their characters still come as text
  }
}

unsigned ButtonFlag(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    default: return 0;
  }
}

void Post(UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.pt = gCursor;
  PostInput(m);
}

POINT EventScreenPoint(Window *top, int x, int y) {
  if (dragging && !VideoIsHeadless()) {
    // The window moves under the pointer; only the desktop position is steady.
    int gx, gy;
    SDL_GetGlobalMouseState(&gx, &gy);
    return POINT{gx, gy};
  }
  return POINT{top->rect.left + x, top->rect.top + y};
}

}  // namespace

unsigned KeyFlags() { return gButtons | (gShift ? MK_SHIFT : 0u) | (gControl ? MK_CONTROL : 0u); }

void InputMouseMove(int x, int y) {
  gCursor = POINT{x, y};
  Post(WM_MOUSEMOVE, KeyFlags(), 0);
}

void InputMouseButton(int x, int y, unsigned button, bool down) {
  gCursor = POINT{x, y};
  if (down)
    gButtons |= button;
  else
    gButtons &= ~button;
  UINT message;
  switch (button) {
    case MK_LBUTTON: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case MK_RBUTTON: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case MK_MBUTTON: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
  }
  Post(message, KeyFlags(), 0);
}

void InputMouseWheel(int delta) {
  const WPARAM turn = static_cast<WORD>(static_cast<short>(std::clamp(delta, -32768, 32767)));
  Post(WM_MOUSEWHEEL, (turn << 16) | (KeyFlags() & 0xFFFF), MAKELPARAM(gCursor.x, gCursor.y));
}

void InputKey(UINT vk, bool down, bool repeat) {
  if (vk == 0 || vk > 255) return;
  if (vk == VK_SHIFT) gShift = down;
  if (vk == VK_CONTROL) gControl = down;
  LPARAM lParam = 1;
  if (repeat || !down) lParam |= LPARAM(1) << 30;
  if (!down) lParam |= LPARAM(1u << 31);
  Post(down ? WM_KEYDOWN : WM_KEYUP, vk, lParam);
}

void InputText(const char *utf8) {
  // One character at a time, so that a character GBK lacks is dropped alone.
  const auto *p = reinterpret_cast<const unsigned char *>(utf8);
  while (*p) {
    int n = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
    int avail = int(std::strlen(reinterpret_cast<const char *>(p)));
    if (n > avail) break;
    std::string gbk = Utf8ToGbk(std::string(reinterpret_cast<const char *>(p), size_t(n)));
    for (unsigned char b : gbk) Post(WM_CHAR, b, 1);
    p += n;
  }
}

bool ResolveInput(MSG *msg, bool remove) {
  Queue *q = &gQueue;
  UINT m = msg->message;
  // Keys and the wheel go to the focus.
  if ((m >= WM_KEYDOWN && m <= WM_SYSCHAR) || m == WM_MOUSEWHEEL) {
    if (remove && (m == WM_KEYDOWN || m == WM_KEYUP)) {
      bool down = m == WM_KEYDOWN;
      if (msg->wParam == VK_SHIFT) q->syncShift = down;
      if (msg->wParam == VK_CONTROL) q->syncControl = down;
    }
    HWND target = IsWindow(q->focus) ? q->focus : IsWindow(q->active) ? q->active : nullptr;
    if (!target) return false;
    msg->hwnd = target;
    return true;
  }
  // Mouse.
  if (remove) {
    q->syncButtons = unsigned(msg->wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
    q->syncShift = (msg->wParam & MK_SHIFT) != 0;
    q->syncControl = (msg->wParam & MK_CONTROL) != 0;
  }
  Window *target = FindWindow(q->capture);
  bool captured = target != nullptr;
  if (!target) target = WindowFromScreenPoint(msg->pt.x, msg->pt.y);
  if (!target || (target->style & WS_DISABLED)) return false;
  POINT o = ClientOriginOnScreen(target);
  int x = msg->pt.x - o.x, y = msg->pt.y - o.y;
  RECT client = ClientRectOf(target);
  if (!captured && (x < 0 || y < 0 || x >= client.right || y >= client.bottom)) return false;  // on a border
  HWND hwnd = target->handle;
  msg->hwnd = hwnd;
  msg->lParam = MAKELPARAM(x, y);
  if (!remove) return true;
  if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) {
    Window *top = TopLevelOf(target);
    if (q->active != top->handle) SetActiveWindow(top->handle);
  }
  if (!captured) SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, m));
  return IsWindow(hwnd);
}

void HandleEvent(const SDL_Event &e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      Window *top = WindowOfSdl(e.motion.windowID);
      if (!top) return;
      POINT p = EventScreenPoint(top, e.motion.x, e.motion.y);
      InputMouseMove(p.x, p.y);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      Window *top = WindowOfSdl(e.button.windowID);
      if (!top) return;
      POINT p = EventScreenPoint(top, e.button.x, e.button.y);
      InputMouseButton(p.x, p.y, ButtonFlag(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: InputKey(MapKey(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0); return;
    case SDL_TEXTINPUT: InputText(e.text.text); return;
    case SDL_MOUSEWHEEL: {
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches != 0) InputMouseWheel(notches * WHEEL_DELTA);
      return;
    }
    case SDL_WINDOWEVENT: {
      Window *top = WindowOfSdl(e.window.windowID);
      if (!top) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: SendMessageA(top->handle, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED:
          top->dirty = MakeRect(0, 0, top->Width(), top->Height());
          Present(top);
          break;
        case SDL_WINDOWEVENT_MOVED:
          if (e.window.data1 != top->rect.left || e.window.data2 != top->rect.top) {
            int w = top->Width(), h = top->Height();
            top->rect = MakeRect(e.window.data1, e.window.data2, e.window.data1 + w, e.window.data2 + h);
          }
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetActiveWindow(top->handle); break;
        case SDL_WINDOWEVENT_LEAVE:
          if (!VideoIsHeadless())
            SDL_GetGlobalMouseState(reinterpret_cast<int *>(&gCursor.x), reinterpret_cast<int *>(&gCursor.y));
          break;
        default: break;
      }
      return;
    }
    case SDL_QUIT: CloseAllWindows(); return;
    default: return;
  }
}

void CloseAllWindows() {
  // SIGINT or SIGTERM: each window closes as its close box would close it,
  // so that the program's own shutdown runs (a network player's leave notice
  // goes out) and its message loop ends.
  std::vector<HWND> tops;
  for (Window *w : TopLevelWindows()) tops.push_back(w->handle);
  for (HWND h : tops)
    if (IsWindow(h)) SendMessageA(h, WM_CLOSE, 0, 0);
  // A window that stays open does not keep the process alive against the
  // signal.
  if (!TopLevelWindows().empty()) PostQuitMessage(0);
}

void DragWindow(Window *top) {
  Queue *q = &gQueue;
  // The move lasts while the button that started it is down; the game
  // starts one with either button.
  const unsigned held = q->syncButtons & (MK_LBUTTON | MK_RBUTTON);
  if (!top || !held) return;  // the button is up already
  HWND hwnd = top->handle;
  DWORD pos = q->lastMessagePos;
  POINT start{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  RECT origin = top->rect;
  HWND oldCapture = SetCapture(hwnd);
  dragging = true;
  auto moveTo = [&](POINT p) {
    SetWindowPos(hwnd, nullptr, origin.left + p.x - start.x, origin.top + p.y - start.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (;;) {
    MSG m;
    NextMessage(&m, true, true);
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (!IsWindow(hwnd)) break;
    if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP) {
      moveTo(m.pt);
      if (!(q->syncButtons & held)) break;
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {  // Escape puts it back
      moveTo(start);
      break;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_CHAR) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  dragging = false;
  if (gQueue.capture == hwnd) {
    if (oldCapture && IsWindow(oldCapture))
      SetCapture(oldCapture);
    else
      ReleaseCapture();
  }
}

}  // namespace layer

using namespace layer;

SHORT WINAPI GetKeyState(int vk) {
  RequireUiThread(__func__);
  const Queue &q = gQueue;
  bool down;
  switch (vk) {
    case VK_LBUTTON: down = q.syncButtons & MK_LBUTTON; break;
    case VK_RBUTTON: down = q.syncButtons & MK_RBUTTON; break;
    case VK_MBUTTON: down = q.syncButtons & MK_MBUTTON; break;
    case VK_SHIFT: down = q.syncShift; break;
    case VK_CONTROL: down = q.syncControl; break;
    default:
      LAYER_UNSUPPORTED("key", vk);
      down = false;
      break;
  }
  return down ? SHORT(0x8000) : 0;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  // Outside our windows SDL reports no motion; ask the desktop instead.
  if (VideoStarted() && !VideoIsHeadless() && !SDL_GetMouseFocus()) {
    int x, y;
    SDL_GetGlobalMouseState(&x, &y);
    gCursor = POINT{x, y};
  }
  *point = gCursor;
  return TRUE;
}
