// Every press of a mouse button on the main window is decided here, by the
// screen that shows and by fixed rectangles. Each step tests the screen as
// it is at that moment: a menu command may change it half-way.
#include "ui/mouse.h"

#include <cstdio>

#include "net/net_game.h"
#include "ui/game_state.h"
#include "ui/label.h"
#include "ui/play.h"
#include "ui/quit.h"
#include "ui/replay.h"
#include "ui/settings.h"
#include "ui/sprites.h"

namespace {

constexpr RECT CLOSE_BOX = {621, 6, 641, 26};
constexpr RECT TITLE_STRIP = {0, 0, 648, 31};
// The palette's cells as the mouse sees them: inside the picture's frame.
constexpr RECT PALETTE_AREA = {194, 249, 480, 320};
constexpr int MENU_LEFT = 490, MENU_TOP = 160, MENU_WIDTH = 120, MENU_HEIGHT = 80;

// The address box lies right of the watcher button.
constexpr int ADDRESS_X = 520, ADDRESS_Y = 205, ADDRESS_WIDTH = 100, ADDRESS_HEIGHT = 18;

bool Contains(const RECT &r, POINT p) { return PtInRect(&r, p) != FALSE; }

void InvalidateAll(HWND window) { InvalidateRect(window, nullptr, FALSE); }

bool SameColour(int a, int b) { return (a - 1) % 8 == (b - 1) % 8; }

void LeaveIfPlaying() {
  if (gameMode == MODE_NETWORK && netConnected == 1) LeaveNetworkGame();
}

RECT MenuButton(int i) {
  return RECT{MENU_LEFT, MENU_TOP + MENU_HEIGHT * i, MENU_LEFT + MENU_WIDTH,
              MENU_TOP + MENU_HEIGHT * (i + 1)};
}

// The left button went down on Quit and has not come up yet.
bool exitPressed = false;

void OnBoardScreen(HWND window, POINT p, WPARAM keyFlags) {
  if (IsCursorOver(SPRITE_QIPAN) && keyFlags == MK_LBUTTON && !ReplayActive()) {
    // A press on an ended game's board starts the next; it places nothing.
    if (game.gameOver) {
      StartNextGame();
      PlayClick();
      return;
    }
    OnBoardClick(p.x, p.y);
  }
  // A replay's stones are the record's, not a game's to take back.
  if (keyFlags == MK_RBUTTON && !ReplayActive()) RequestUndo();
  for (int i = 0; i < 4; ++i) {
    RECT button = MenuButton(i);
    if (!Contains(button, p)) continue;
    // Quit acts when the button comes up over it, so that a press can
    // still be taken back by moving away.
    if (CMD_START + i == CMD_EXIT) {
      exitPressed = keyFlags == MK_LBUTTON;
      continue;
    }
    SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(CMD_START + i), 0);
    InvalidateAll(window);
  }
}

void ChooseMode(HWND window, int mode) {
  LeaveIfPlaying();
  if (mode == MODE_NETWORK) {
    if (addressBox == nullptr) CreateAddressBox();
    SetFocus(window);
  } else if (addressBox != nullptr) {
    CloseAddressBox();
  }
  gameMode = mode;
  SearchForHosts();
  InvalidateAll(window);
}

void ChooseRole(HWND window, int role) {
  // Pressing the role already chosen keeps the running game.
  if (netConnected == 1 && netRole != role) LeaveNetworkGame();
  // The host names where its game is held, the others where to find one:
  // each keeps its own text, and the box shows the one of the new role.
  bool otherText = addressBox != nullptr && (role == ROLE_HOST) != (netRole == ROLE_HOST);
  if (otherText) KeepAddressBoxText();
  netRole = role;
  if (addressBox == nullptr)
    CreateAddressBox();
  else if (otherText)
    SetWindowTextA(addressBox, AddressBoxText());
  SetFocus(window);
  SearchForHosts();
  InvalidateAll(window);
}

// Why a stone was refused: under the palette until the next choice or the
// end of the options screen (the message panel shows on the board only).
void SayColourTaken(int picture, int holder) {
  char text[100];
  std::snprintf(text, sizeof text, "%s色已是玩家%d的棋子，双方棋子不能同色。", PieceColourName(picture),
                holder);
  RECT below = {PALETTE_AREA.left, PALETTE_AREA.bottom + 14, PALETTE_AREA.right, PALETTE_AREA.bottom + 34};
  ShowLabel(LABEL_STONE_NOTE, below, text);
}

void ChooseStone(HWND window, POINT p, WPARAM keyFlags) {
  int n = (p.x - PALETTE_AREA.left) / PALETTE_PITCH_X + 8 * ((p.y - PALETTE_AREA.top) / PALETTE_PITCH_Y) + 1;
  // The area's last line lies below the second row of cells: no picture.
  if (n < 1 || n > PIECE_PICTURES) return;
  // The two players never share a colour; a refused choice says why.
  bool refused = false;
  if (keyFlags & MK_LBUTTON) {
    if (SameColour(n, piece2))
      SayColourTaken(n, 2), refused = true;
    else
      piece1 = n;
  }
  if (keyFlags & MK_RBUTTON) {
    if (SameColour(n, piece1))
      SayColourTaken(n, 1), refused = true;
    else
      piece2 = n;
  }
  if (!refused) HideLabel(LABEL_STONE_NOTE);
  InvalidateRect(window, &PALETTE_AREA, FALSE);
  SetFocus(window);
}

// Against the computer, a board without a stone yet starts again with the
// sides now chosen, so that the computer opens when it is to move first; a
// game under way keeps its sides until the next one.
void ApplyFirstMove() {
  if (gameMode != MODE_COMPUTER || game.historyLen != 0 || game.gameOver) return;
  int side = game.computerMovesFirst ? 1 : 2;
  if (game.computerPlayer != side || game.ComputerToMove()) NewGame();
}

void ReturnToBoard(HWND window) {
  if (addressBox != nullptr) CloseAddressBox();
  HideLabel(LABEL_STONE_NOTE);
  // Every setting is made on the options screen: keep them as it is left.
  if (screen == SCREEN_OPTIONS) SaveSettings();
  screen = SCREEN_BOARD;
  ApplyFirstMove();
  InvalidateAll(window);
  PlayClick();
  // Hosts found while the options screen showed: the board is painted
  // first, then the panel names them.
  UpdateWindow(window);
  ShowHostSearchResult();
}

void OnOptionsScreen(HWND window, POINT p, WPARAM keyFlags) {
  if (IsCursorOver(SPRITE_RETURN_LIGHT)) ReturnToBoard(window);
  if (IsCursorOver(SPRITE_MODE1)) ChooseMode(window, MODE_COMPUTER);
  if (IsCursorOver(SPRITE_MODE1 + 1)) ChooseMode(window, MODE_TWO_PLAYERS);
  if (IsCursorOver(SPRITE_MODE1 + 2)) ChooseMode(window, MODE_NETWORK);
  if (gameMode == MODE_COMPUTER) {
    for (int d = 0; d < 3; ++d) {
      if (IsCursorOver(SPRITE_HARD1 + d)) {
        difficulty = d;
        InvalidateAll(window);
      }
    }
    if (IsCursorOver(SPRITE_HARD4)) {
      difficulty = DIFFICULTY_MASTER;
      InvalidateAll(window);
    }
    for (int first = 0; first < 2; ++first) {
      if (IsCursorOver(SPRITE_FIRST1 + first)) {
        game.computerMovesFirst = first == 1;
        InvalidateAll(window);
      }
    }
  }
  if (gameMode == MODE_NETWORK) {
    for (int role = ROLE_HOST; role <= ROLE_WATCHER; ++role)
      if (IsCursorOver(SPRITE_NET1 + role)) ChooseRole(window, role);
  }
  if (Contains(PALETTE_AREA, p)) ChooseStone(window, p, keyFlags);
}

void OnHelpScreen(HWND window) {
  if (IsCursorOver(SPRITE_RETURN_LIGHT)) {
    ReturnToBoard(window);
    KillTimer(window, TIMER_SCROLL);
  }
}

}  // namespace

void OnMouseDown(HWND window, WPARAM keyFlags) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(window, &p);

  if (Contains(CLOSE_BOX, p)) {
    SendMessageA(window, WM_CLOSE, 0, 0);
    return;
  }
  if (Contains(TITLE_STRIP, p)) {
    // The window system moves the window with the mouse until the button
    // goes up, as if the press had been on a caption.
    ReleaseCapture();
    DWORD where = GetMessagePos();
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(where));
  }
  exitPressed = false;
  // The quit question waits for its answer: the window behind it is still.
  if (QuitAsked()) return;
  if (screen == SCREEN_BOARD) OnBoardScreen(window, p, keyFlags);
  if (screen == SCREEN_OPTIONS) OnOptionsScreen(window, p, keyFlags);
  if (screen == SCREEN_HELP) OnHelpScreen(window);
}

void OnMouseUp(HWND window) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  bool click = exitPressed && screen == SCREEN_BOARD && Contains(MenuButton(CMD_EXIT - CMD_START), p);
  exitPressed = false;
  if (click) SendMessageA(window, WM_COMMAND, CMD_EXIT, 0);
}

void LeaveOptionsOrHelp(HWND window) {
  if (screen == SCREEN_OPTIONS) {
    ReturnToBoard(window);
  } else if (screen == SCREEN_HELP) {
    ReturnToBoard(window);
    KillTimer(window, TIMER_SCROLL);
  }
}

char *AddressBoxText() { return netRole == ROLE_HOST ? relayAddress : hostAddress; }

void CreateAddressBox() {
  // A dotted address or a host name is often wider than the box: the text
  // scrolls sideways, and the box takes no more than hostAddress keeps.
  addressBox =
      CreateWindowExA(0, "EDIT", AddressBoxText(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, ADDRESS_X,
                      ADDRESS_Y, ADDRESS_WIDTH, ADDRESS_HEIGHT, mainWindow, nullptr, appInstance, nullptr);
  if (addressBox != nullptr) SendMessageA(addressBox, EM_LIMITTEXT, TEXT_SIZE - 1, 0);
  RefreshAddressHint();
}

void RefreshAddressHint() {
  char text[TEXT_SIZE] = "";
  if (addressBox != nullptr) GetWindowTextA(addressBox, text, sizeof text);
  if (addressBox == nullptr || GetFocus() == addressBox || text[0] != '\0' || screen != SCREEN_OPTIONS) {
    HideLabel(LABEL_ADDRESS_HINT);
    return;
  }
  RECT box = {ADDRESS_X, ADDRESS_Y, ADDRESS_X + ADDRESS_WIDTH, ADDRESS_Y + ADDRESS_HEIGHT};
  // A new role's hint replaces the last one's.
  HideLabel(LABEL_ADDRESS_HINT);
  ShowLabel(LABEL_ADDRESS_HINT, box, netRole == ROLE_HOST ? "中继地址 (可空)" : "主机地址");
}

void FocusAddressBox() {
  HideLabel(LABEL_ADDRESS_HINT);
  if (addressBox != nullptr) SetFocus(addressBox);
}

void KeepAddressBoxText() {
  if (addressBox != nullptr) GetWindowTextA(addressBox, AddressBoxText(), TEXT_SIZE);
}

void CloseAddressBox() {
  HideLabel(LABEL_ADDRESS_HINT);
  KeepAddressBoxText();
  DestroyWindow(addressBox);
  addressBox = nullptr;
}
