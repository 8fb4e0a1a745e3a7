// The main window. Its procedure holds no game logic: each message is
// unpacked and handed to the part that owns it.
#include "ui/shell.h"

#include <cstring>
#include <string>

#include "core/master.h"
#include "net/net_game.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/label.h"
#include "ui/mouse.h"
#include "ui/panel.h"
#include "ui/play.h"
#include "ui/quit.h"
#include "ui/replay.h"
#include "ui/settings.h"
#include "ui/sprites.h"
#include "ui/title.h"

namespace {

const char MAIN_CLASS[] = "GMKW";
constexpr int MAIN_WIDTH = 650;
constexpr int MAIN_HEIGHT = 517;

// Help text scrolled by hand: a line of text for an arrow key or a notch of
// the wheel, the window's height less a line for a page.
constexpr int HELP_LINE_ROWS = 28;
constexpr int HELP_PAGE_ROWS = 235 - HELP_LINE_ROWS;
constexpr int HELP_WHEEL_LINES = 3;

// A standard edit box's colours: the address is something to type.
constexpr COLORREF ADDRESS_BACK = RGB(255, 255, 255);
constexpr COLORREF ADDRESS_TEXT = RGB(0, 0, 0);

// The address box's background; made once, it lives as long as the process.
HBRUSH addressBrush = nullptr;

// How the network game shows what it does: in this window.
NetGameView WindowView(HWND window) {
  NetGameView view;
  view.window = window;
  view.placed = ShowPlacedStone;
  view.takenBack = ShowTakenBack;
  view.ended = ShowGameEnd;
  view.started = ShowNewGame;
  view.say = [](const char *text) {
    SendMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>(text), 0);
  };
  view.sayLater = [](const char *text) {
    PostMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>(text), 0);
  };
  view.repaint = [] { InvalidateRect(mainWindow, nullptr, FALSE); };
  view.boardShown = [] { return screen == SCREEN_BOARD; };
  view.readAddressBox = [](char *out, int size) {
    if (addressBox == nullptr) return false;
    GetWindowTextA(addressBox, out, size);
    return true;
  };
  view.fillAddressBox = [](const char *address) {
    if (addressBox != nullptr) SetWindowTextA(addressBox, address);
  };
  return view;
}

void OnCreate(HWND window) {
  mainWindow = window;
  hoverDirty = 1;
  SetTimer(window, TIMER_HOVER, HOVER_PERIOD, nullptr);
  SetTimer(window, TIMER_BLINK, BLINK_PERIOD, nullptr);
  // Drawn before the generator is seeded from the clock, so the first
  // notice always comes after the same period.
  SetTimer(window, TIMER_TICKER, TickerPeriod(lcg::rand()), nullptr);

  lcg::srand(static_cast<unsigned>(clockSeconds()));
  screen = SCREEN_BOARD;
  netConnected = 0;
  AttachNetGame(game, WindowView(window));
  piece1 = 15;
  piece2 = 16;
  gameOver = 1;
  LoadSprites(window);

  NewGame();
  // The remembered settings take the place of the start-up values once the
  // first game has begun, so that a remembered network mode waits for Start
  // as it does when chosen on the options screen.
  std::string settingsProblem = LoadSettings();
  // A computer remembered to move first opens the first game.
  if (gameMode == MODE_COMPUTER && game.computerMovesFirst) NewGame();
  RegisterPanelClass();
  CreatePanel(window);
  if (!settingsProblem.empty()) ShowPanel(settingsProblem.c_str());
  OpenStartRecord();
}

void OnCommand(HWND window, WPARAM command) {
  // Every button of the board screen ends a replay first: Start then
  // starts afresh, the others act on the game that was put aside.
  if (command == CMD_START || command == CMD_OPTIONS || command == CMD_HELP) LeaveReplay();
  switch (command) {
    case CMD_START:
      // While a network game runs the button is Stop.
      if (gameMode == MODE_NETWORK && netConnected == 1) {
        LeaveNetworkGame();
      } else {
        StartNextGame();
      }
      PlayClick();
      break;
    case CMD_OPTIONS:
      // The master's unanswered move goes back with its search: the person
      // comes back to the board to move again, whatever the strength by then.
      if (MasterThinking()) {
        CancelMasterMove();
        TakeBackMove();
      }
      if (gameMode == MODE_NETWORK && addressBox == nullptr) CreateAddressBox();
      if (panelShown) HidePanel();
      screen = SCREEN_OPTIONS;
      UpdateWindow(window);
      PlayClick();
      break;
    case CMD_HELP:
      PlayClick();
      SetTimer(window, TIMER_SCROLL, SCROLL_PERIOD, nullptr);
      helpScroll = 0;
      screen = SCREEN_HELP;
      if (panelShown) HidePanel();
      break;
    case CMD_EXIT: OnQuitCommand(window); break;
    case CMD_LABEL_FIRST + LABEL_QUIT_YES: AnswerQuit(true); break;
    case CMD_LABEL_FIRST + LABEL_QUIT_NO: AnswerQuit(false); break;
    case CMD_LABEL_FIRST + LABEL_ADDRESS_HINT: FocusAddressBox(); break;
  }
}

// The window gets no mouse-move message when the cursor leaves it; this
// puts the buttons back, once for each departure.
void OnHoverTimer(HWND window) {
  RECT outer;
  POINT cursor;
  GetWindowRect(window, &outer);
  GetCursorPos(&cursor);
  if (!PtInRect(&outer, cursor) && hoverDirty) {
    // The flags follow the pictures back to normal, so that the cursor's
    // return onto the same button lights it again.
    UpdateHover(window);
    HDC dc = GetDC(window);
    PaintWindow(dc);
    ValidateRect(window, nullptr);
    ReleaseDC(window, dc);
    hoverDirty = 0;
  }
}

void OnTimer(HWND window, WPARAM id) {
  switch (id) {
    case TIMER_HOVER: OnHoverTimer(window); break;
    case TIMER_PANEL:
      SendMessageA(window, WM_PANEL_HIDE, 0, 0);
      KillTimer(window, TIMER_PANEL);
      break;
    case TIMER_BLINK:
      lastStoneShown = lastStoneShown ? 0 : 1;
      InvalidateCell(lastMoveX, lastMoveY);
      UpdateWindow(window);
      break;
    case TIMER_TICKER: OnTickerTimer(); break;
    case TIMER_HOST_SEARCH:
      OnHostSearchTimer();
      RefreshAddressHint();  // a host found fills the box
      break;
    case TIMER_UNDO_ANSWER: OnUndoAnswerTimer(); break;
    case TIMER_SCROLL: {
      if (++helpScroll > HELP_SCROLL_MAX) helpScroll = 0;
      InvalidateRect(window, &HELP_VIEW, FALSE);
      break;
    }
  }
}

void ScrollHelp(HWND window, int rows) {
  if (screen != SCREEN_HELP) return;
  // Scrolled by hand, the text stays where the reader put it: left to
  // scroll by itself it would run on from there, and from the end it
  // would start again at the top.
  KillTimer(window, TIMER_SCROLL);
  helpScroll += rows;
  if (helpScroll < 0) helpScroll = 0;
  if (helpScroll > HELP_SCROLL_MAX) helpScroll = HELP_SCROLL_MAX;
  InvalidateRect(window, &HELP_VIEW, FALSE);
}

// Keys beyond Enter: each does what a button of the screen that shows does.
void OnShortcutKey(HWND window, WPARAM key) {
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  switch (key) {
    case VK_ESCAPE: LeaveOptionsOrHelp(window); break;
    case VK_F2:  // Start
      if (screen == SCREEN_BOARD && !control && !shift) {
        SendMessageA(window, WM_COMMAND, CMD_START, 0);
        InvalidateRect(window, nullptr, FALSE);
      }
      break;
    case VK_F3:  // the newest record, to look at again
      if (screen == SCREEN_BOARD && !control && !shift) OpenLatestRecord();
      break;
    case 'Z':  // Ctrl+Z: the right button's take-back
      if (screen == SCREEN_BOARD && control && !shift) RequestUndo();
      break;
    case 'Y':  // the answer to the opponent's take-back request
    case 'N':
      if (screen == SCREEN_BOARD && !control) NetworkAnswerUndo(key == 'Y');
      break;
    case VK_UP: ScrollHelp(window, -HELP_LINE_ROWS); break;
    case VK_DOWN: ScrollHelp(window, HELP_LINE_ROWS); break;
    case VK_PRIOR: ScrollHelp(window, -HELP_PAGE_ROWS); break;
    case VK_NEXT: ScrollHelp(window, HELP_PAGE_ROWS); break;
    case VK_HOME: ScrollHelp(window, -HELP_SCROLL_MAX); break;
    case VK_END: ScrollHelp(window, HELP_SCROLL_MAX); break;
  }
}

void OnKeyDown(HWND window, WPARAM key) {
  if (OnQuitKey(key)) return;
  if (screen == SCREEN_BOARD && OnReplayKey(key)) return;
  if (key != VK_RETURN) {
    OnShortcutKey(window, key);
    return;
  }
  if (!panelShown) ShowPanel(nullptr);
  SetTimer(window, TIMER_PANEL, PANEL_PERIOD, nullptr);
}

// A notch away from the user shows the text above.
void OnMouseWheel(HWND window, WPARAM wParam) {
  int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  ScrollHelp(window, -delta * HELP_WHEEL_LINES * HELP_LINE_ROWS / WHEEL_DELTA);
}

LRESULT OnAddressColour(HDC dc) {
  if (addressBrush == nullptr) addressBrush = CreateSolidBrush(ADDRESS_BACK);
  SetBkColor(dc, ADDRESS_BACK);
  SetTextColor(dc, ADDRESS_TEXT);
  return reinterpret_cast<LRESULT>(addressBrush);
}

void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaintWindow(dc);
  EndPaint(window, &ps);
}

void OnDestroy(HWND window) {
  // No thread may outlive the window it posts to (the close box comes here).
  CancelMasterMove();
  LeaveReplay();
  AnswerQuit(false);
  KillTimer(window, TIMER_HOVER);
  KillTimer(window, TIMER_BLINK);
  KillTimer(window, TIMER_TICKER);
  // The leave notice goes out before the process ends.
  if (gameMode == MODE_NETWORK && netConnected == 1) LeaveNetworkGame();
  // Closed on the options screen: its settings are kept as on Return.
  if (screen == SCREEN_OPTIONS) {
    KeepAddressBoxText();
    SaveSettings();
  }
  PostQuitMessage(0);
}

}  // namespace

void RegisterMainClass(HINSTANCE instance) {
  WNDCLASSEXA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_ID));
  wc.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(ICON_ID));
  wc.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(CURSOR_ID));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = MAIN_CLASS;
  RegisterClassExA(&wc);
}

bool CreateMainWindow(HINSTANCE instance, int showCommand) {
  appInstance = instance;
  // Centred on the work area, counting the window 4 pixels smaller each
  // way than it is.
  int x = (GetSystemMetrics(SM_CXFULLSCREEN) - 646) / 2;
  int y = (GetSystemMetrics(SM_CYFULLSCREEN) - 513) / 2;
  HWND window = CreateWindowExA(0, MAIN_CLASS, GAME_TITLE, WS_POPUPWINDOW | WS_CLIPCHILDREN, x, y, MAIN_WIDTH,
                                MAIN_HEIGHT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return false;
  // A window that opens under the cursor paints the button there lit
  // before any mouse move: its flag must know, or leaving the button
  // would not put the picture back.
  UpdateHover(window);
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  return true;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: OnCreate(window); return 0;
    case WM_COMMAND:
      OnCommand(window, wParam);
      RefreshFinishedGame();
      return 0;
    case WM_TIMER: OnTimer(window, wParam); return 0;
    case WM_KEYDOWN:
      OnKeyDown(window, wParam);
      RefreshFinishedGame();
      return 0;
    case WM_MOUSEWHEEL: OnMouseWheel(window, wParam); return 0;
    case WM_CTLCOLOREDIT: return OnAddressColour(reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORSTATIC:
      if (LRESULT brush = OnLabelColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
        return brush;
      break;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_ERASEBKGND: return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: OnDestroy(window); return 0;
    case WM_MOUSEMOVE:
      hoverDirty = 1;
      UpdateHover(window);
      return 0;
    case WM_LBUTTONUP: OnMouseUp(window); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      OnMouseDown(window, wParam);
      SetFocus(window);
      RefreshAddressHint();
      RefreshFinishedGame();
      return 0;
    default: break;
  }
  if (message == WM_PANEL_SHOW) {
    ShowPanel(reinterpret_cast<const char *>(wParam));
    return 0;
  }
  if (message == WM_PANEL_HIDE) {
    HidePanel();
    return 0;
  }
  if (message == WM_MASTER_MOVE) {
    OnMasterAnswer(wParam, lParam);
    RefreshFinishedGame();
    return 0;
  }
  if (message == WM_NET_PACKET) {
    ApplyNetPacket(reinterpret_cast<const NetPacket *>(wParam), static_cast<int>(lParam));
    RefreshFinishedGame();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int RunGame(HINSTANCE instance, int showCommand) {
  RegisterMainClass(instance);
  if (!CreateMainWindow(instance, showCommand)) return 0;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}
