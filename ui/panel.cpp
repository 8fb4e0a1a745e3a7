// The message panel: a rounded child window of the main window that rests
// below the client area and slides up to show a text, with a read-only
// display box and a one-line input box for chat. While the end of a game
// is kept with a mark in the board's bottom rows, it comes down over the
// top rows instead, so that the whole line stays in sight.
//
// The slides are plain loops of one-pixel moves, each painted at once: the
// UI thread handles nothing else meanwhile, so nothing else can move the
// panel half-way.
#include "ui/panel.h"

#include <cstring>
#include <ctime>

#include "net/client.h"
#include "net/packet.h"
#include "ui/chat_line.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/play.h"
#include "ui/sprites.h"
#include "ui/title.h"

namespace {

constexpr int PANEL_WIDTH = 432;
constexpr int PANEL_HEIGHT = 98;
constexpr int PANEL_LEFT = 25;
constexpr int PANEL_HIDDEN_TOP = 517;  // just below the client area
constexpr int PANEL_RISE = 110;        // shown, its top edge is at 517 - 109 = 408
constexpr int PANEL_CORNER = 9;
// Where the panel rests when its usual place would hide a mark of the
// winning line: over the top rows of the board, where no such mark can be
// then, sliding down from above the window.
constexpr int PANEL_HIGH_TOP = 40;
constexpr int PANEL_HIGH_HIDDEN_TOP = -PANEL_HEIGHT;
constexpr int PANEL_LOW_TOP = PANEL_HIDDEN_TOP - PANEL_RISE + 1;

constexpr COLORREF PANEL_BACK = RGB(188, 210, 251);
constexpr COLORREF DISPLAY_TEXT = RGB(0, 0, 255);
constexpr COLORREF INPUT_TEXT = RGB(255, 0, 0);

// Texts handed to the panel never run past a packet's text field, even
// when their sender forgot the NUL.
constexpr size_t PANEL_TEXT_MAX = 500;

const char WELCOME_TEXT[] = "澄川计算机学校欢迎你!!!";
const char INPUT_HINT[] = "在此处输入要发送的信息!!!  注:仅网络模式才能发送信息!";
const char NOT_NETWORK_TEXT[] = "游戏模式为非网络模式，不能进行消息传送!!!";

// The hint is only a hint: a box that still holds it has nothing typed.
bool InputHoldsHint() {
  char text[sizeof INPUT_HINT + 1];
  GetWindowTextA(panelInput, text, static_cast<int>(sizeof text));
  return std::strcmp(text, INPUT_HINT) == 0;
}

// Selected, the hint goes as soon as the player types.
void SelectHint() {
  if (InputHoldsHint()) SendMessageA(panelInput, EM_SETSEL, 0, -1);
}

void MovePanel(int top) {
  MoveWindow(panelWindow, PANEL_LEFT, top, PANEL_WIDTH, PANEL_HEIGHT, TRUE);
  UpdateWindow(panelWindow);
}

// The place the panel is shown in: high while the kept end of a game has a
// mark where the usual place would cover it.
bool high = false;

bool LineUnderLowPlace(const BYTE (*line)[2], int length) {
  for (int i = 0; i < length && i < LONGEST_LINE; ++i)
    if (CellCentreY(line[i][1]) + WIN_MARK_REACH >= PANEL_LOW_TOP) return true;
  return false;
}

// The end of a game is kept once it has been said, and said as soon as it
// has happened: either may be the moment the panel comes.
bool WinMarkUnderLowPlace() {
  if (finishedGame.kept) return LineUnderLowPlace(finishedGame.line, finishedGame.lineLength);
  if (!game.gameOver || game.result != RESULT_WIN) return false;
  BYTE line[LONGEST_LINE][2];
  return LineUnderLowPlace(line, FindLineThrough(game.board, game.lastMoveX, game.lastMoveY, line));
}

// Slides the shown panel away from its place, rising when it rests high.
void SlideOut() {
  if (high)
    for (int top = PANEL_HIGH_TOP; top >= PANEL_HIGH_HIDDEN_TOP; --top) MovePanel(top);
  else
    for (int n = PANEL_RISE; n >= 0; --n) MovePanel(PANEL_HIDDEN_TOP - n);
  ShowWindow(panelWindow, SW_HIDE);
}

void SlideIn() {
  ShowWindow(panelWindow, SW_SHOWNORMAL);
  UpdateWindow(panelWindow);
  if (high)
    for (int top = PANEL_HIGH_HIDDEN_TOP; top <= PANEL_HIGH_TOP; ++top) MovePanel(top);
  else
    for (int i = 0; i < PANEL_RISE; ++i) MovePanel(PANEL_HIDDEN_TOP - i);
}

void OnPanelCreate(HWND window) {
  panelDisplay = CreateWindowExA(0, "EDIT", WELCOME_TEXT,
                                 WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 18, 22,
                                 390, 48, window, nullptr, appInstance, nullptr);
  panelInput = CreateWindowExA(0, "EDIT", INPUT_HINT, WS_CHILD | WS_VISIBLE, 18, 70, 390, 16, window, nullptr,
                               appInstance, nullptr);
  WPARAM font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageA(panelDisplay, WM_SETFONT, font, FALSE);
  SendMessageA(panelInput, WM_SETFONT, font, FALSE);
  // One brush serves every panel this process makes.
  if (panelBrush == nullptr) panelBrush = CreateSolidBrush(PANEL_BACK);
  inputBoxOldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(panelInput, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InputBoxProc)));
}

void OnPanelDestroy() {
  SetWindowLongPtrA(panelInput, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(inputBoxOldProc));
  PostQuitMessage(0);
}

void OnPanelPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  BitBlt(dc, 0, 0, PANEL_WIDTH, PANEL_HEIGHT, spriteTable[SPRITE_MESSAGE].dc, 0, 0, SRCCOPY);
  EndPaint(window, &ps);
}

LRESULT OnPanelColour(HDC dc, HWND control) {
  if (control == panelDisplay) {
    SetTextColor(dc, DISPLAY_TEXT);
  } else if (control == panelInput) {
    SetTextColor(dc, INPUT_TEXT);
  } else {
    return 0;
  }
  SetBkColor(dc, PANEL_BACK);
  return reinterpret_cast<LRESULT>(panelBrush);
}

// Local time of day as HH:MM:SS.
void TimeOfDay(char (&text)[16]) {
  std::time_t now = std::time(nullptr);
  const std::tm *local = std::localtime(&now);
  if (local == nullptr || std::strftime(text, sizeof text, "%H:%M:%S", local) == 0)
    std::strcpy(text, "00:00:00");
}

// The line goes out whether or not a game runs: without a connection the
// endpoint sends nothing. It is not shown here; the relay sends it back to
// every peer, this one included.
void SendChatLine() {
  char typed[PACKET_DATA_SIZE];
  GetWindowTextA(panelInput, typed, static_cast<int>(sizeof typed));
  typed[sizeof typed - 1] = '\0';
  char time[16];
  TimeOfDay(time);
  char line[CHAT_LINE_SIZE];
  ComposeChatLine(line, sizeof line, time, client->HostName(), typed, PACKET_TEXT_MAX);
  NetPacket packet;
  MakeTextPacket(&packet, PKT_TEXT, line);
  client->SendPacket(&packet);
}

void OnPanelEnter() {
  if (gameMode == MODE_NETWORK) {
    if (!InputHoldsHint()) SendChatLine();
  } else {
    ShowPanel(NOT_NETWORK_TEXT);
  }
  SetWindowTextA(panelInput, "");
  SetTimer(mainWindow, TIMER_PANEL, PANEL_CHAT_PERIOD, nullptr);
}

}  // namespace

ATOM RegisterPanelClass() {
  WNDCLASSEXA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = PanelProc;
  wc.hInstance = appInstance;
  wc.hIcon = LoadIconA(appInstance, MAKEINTRESOURCEA(ICON_ID));
  wc.hIconSm = LoadIconA(appInstance, MAKEINTRESOURCEA(ICON_ID));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "MSGClass";
  return RegisterClassExA(&wc);
}

int CreatePanel(HWND parent) {
  panelWindow = CreateWindowExA(0, "MSGClass", GAME_TITLE, WS_CHILD | WS_CLIPCHILDREN, 10, PANEL_HIDDEN_TOP,
                                PANEL_WIDTH, PANEL_HEIGHT, parent, nullptr, appInstance, nullptr);
  HRGN round = CreateRoundRectRgn(0, 0, PANEL_WIDTH, PANEL_HEIGHT, PANEL_CORNER, PANEL_CORNER);
  // The window owns the region from here on.
  SetWindowRgn(panelWindow, round, FALSE);
  panelShown = 0;
  return 1;
}

bool ShowPanel(const char *text) {
  if (screen != SCREEN_BOARD) return false;
  if (text != nullptr) {
    char copy[PANEL_TEXT_MAX + 1];
    const void *end = std::memchr(text, '\0', PANEL_TEXT_MAX);
    size_t length = end ? static_cast<const char *>(end) - text : PANEL_TEXT_MAX;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    SetWindowTextA(panelDisplay, copy);
  }
  bool wantHigh = WinMarkUnderLowPlace();
  // Shown in the place that now hides a mark: it goes and comes back.
  if (panelShown && wantHigh != high) {
    SlideOut();
    panelShown = 0;
  }
  if (!panelShown) {
    high = wantHigh;
    SlideIn();
    SetFocus(panelInput);
    SendMessageA(panelDisplay, EM_SETSEL, 0, -1);
  }
  SetTimer(mainWindow, TIMER_PANEL, PANEL_PERIOD, nullptr);
  panelShown = 1;
  return true;
}

bool HidePanel() {
  if (!panelShown) return true;
  SlideOut();
  panelShown = 0;
  return true;
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: OnPanelCreate(window); return 0;
    case WM_DESTROY: OnPanelDestroy(); return 0;
    case WM_PAINT: OnPanelPaint(window); return 0;
    case WM_ERASEBKGND: return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return OnPanelColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) OnPanelEnter();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK InputBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    // Enter belongs to the panel; the edit box never sees it.
    if (wParam == VK_RETURN) return SendMessageA(panelWindow, message, wParam, lParam);
    // Esc puts the panel away; the board's keys act as on the board.
    if (wParam == VK_ESCAPE) {
      HidePanel();
      SetFocus(mainWindow);
      return 0;
    }
    bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (wParam == VK_F2 || (wParam == 'Z' && control)) {
      SendMessageA(mainWindow, message, wParam, lParam);
      // Start has put the panel away: the focus follows.
      if (!panelShown) SetFocus(mainWindow);
      return 0;
    }
    SetTimer(mainWindow, TIMER_PANEL, PANEL_PERIOD, nullptr);
  }
  // A click that brings the focus would put the caret inside the hint.
  bool focusing = (message == WM_SETFOCUS) || (message == WM_LBUTTONDOWN && GetFocus() != window);
  LRESULT result = CallWindowProcA(inputBoxOldProc, window, message, wParam, lParam);
  if (focusing) SelectHint();
  return result;
}

void OnTickerTimer() {
  KillTimer(mainWindow, TIMER_TICKER);
  lcg::srand(static_cast<unsigned>(clockSeconds()));
  SetTimer(mainWindow, TIMER_TICKER, TickerPeriod(lcg::rand()), nullptr);
  if (!panelShown && screen == SCREEN_BOARD) ShowPanel(noticeTexts[lcg::rand() % NOTICE_COUNT]);
}
