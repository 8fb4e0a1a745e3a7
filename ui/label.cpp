#include "ui/label.h"

#include <cstring>

#include "ui/game_state.h"

namespace {

constexpr COLORREF LABEL_BACK = RGB(30, 62, 70);
constexpr COLORREF LABEL_TEXT = RGB(240, 234, 214);

struct Label {
  HWND window;
  WNDPROC oldProc;
};
Label labels[LABEL_COUNT] = {};
// Made once, they live as long as the process.
HBRUSH labelBrush = nullptr;
HBRUSH hintBrush = nullptr;

Label *Find(HWND window) {
  if (window == nullptr) return nullptr;
  for (Label &l : labels)
    if (l.window == window) return &l;
  return nullptr;
}

// The label the left button went down on; a click counts only when it
// comes up on the same one, as on a desktop button.
HWND pressed = nullptr;

LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) return SendMessageA(mainWindow, message, wParam, lParam);
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
    // The status lines are part of the board screen: a press on them is a
    // press on the window (the right button takes back anywhere there).
    Label *status = Find(window);
    if (status != nullptr && status - labels >= LABEL_STATUS_MODE && status - labels <= LABEL_STATUS_MOVE) {
      SetFocus(mainWindow);
      return SendMessageA(mainWindow, message, wParam, lParam);
    }
    pressed = message == WM_LBUTTONDOWN ? window : nullptr;
    SetFocus(mainWindow);
    return 0;
  }
  if (message == WM_LBUTTONUP) {
    bool click = pressed == window;
    pressed = nullptr;
    Label *l = Find(window);
    if (click && l != nullptr)
      SendMessageA(mainWindow, WM_COMMAND, CMD_LABEL_FIRST + static_cast<WPARAM>(l - labels), 0);
    return 0;
  }
  Label *l = Find(window);
  if (l == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  WNDPROC oldProc = l->oldProc;
  // Gone with the main window: the slot is free for the next one.
  if (message == WM_DESTROY) *l = Label{};
  return CallWindowProcA(oldProc, window, message, wParam, lParam);
}

}  // namespace

void ShowLabel(int id, RECT where, const char *text) {
  if (id < 0 || id >= LABEL_COUNT) return;
  Label &l = labels[id];
  if (l.window != nullptr) {
    // Painting asks again and again; a label is redrawn only for news.
    char shown[512];
    GetWindowTextA(l.window, shown, sizeof shown);
    if (std::strcmp(shown, text) != 0) SetWindowTextA(l.window, text);
    return;
  }
  HWND window = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | ES_READONLY, where.left, where.top,
                                where.right - where.left, where.bottom - where.top, mainWindow, nullptr,
                                appInstance, nullptr);
  if (window == nullptr) return;
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  l.window = window;
  l.oldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelProc)));
}

HWND LabelWindow(int id) { return id >= 0 && id < LABEL_COUNT ? labels[id].window : nullptr; }

void HideLabel(int id) {
  if (id < 0 || id >= LABEL_COUNT || labels[id].window == nullptr) return;
  HWND window = labels[id].window;
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(labels[id].oldProc));
  labels[id] = Label{};
  DestroyWindow(window);
}

LRESULT OnLabelColour(HDC dc, HWND control) {
  Label *l = Find(control);
  if (l == nullptr) return 0;
  if (l - labels == LABEL_ADDRESS_HINT) {
    if (hintBrush == nullptr) hintBrush = CreateSolidBrush(RGB(255, 255, 255));
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, HINT_TEXT);
    return reinterpret_cast<LRESULT>(hintBrush);
  }
  if (labelBrush == nullptr) labelBrush = CreateSolidBrush(LABEL_BACK);
  SetBkColor(dc, LABEL_BACK);
  SetTextColor(dc, LABEL_TEXT);
  return reinterpret_cast<LRESULT>(labelBrush);
}
