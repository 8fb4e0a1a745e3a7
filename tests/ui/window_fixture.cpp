/*
 * Gives each test a freshly opened main window with known global settings, injects mouse input and
 * clock time, and compares captured pixels with the sprites' own pictures. Input helpers drain the
 * message queue before returning, so a test can read the game's globals or take a Shot straight
 * afterwards. The Shows checks work on an image taken earlier, but read sprites, panel position
 * and winning line as they are at the time of the call. A picture should therefore be checked
 * before anything moves on.
 */
#include "window_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "net/net_game.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/panel.h"
#include "ui/play.h"
#include "ui/shell.h"
#include "ui/sprites.h"

namespace uitest {

namespace {
long long FixedClock() { return FIXED_CLOCK; }

// Settings last as long as the process; each test starts from the state a
// freshly started program has.
void ResetSettings() {
  screen = SCREEN_BOARD;
  gameMode = MODE_COMPUTER;
  difficulty = 0;
  netRole = ROLE_HOST;
  netConnected = 0;
  std::strcpy(hostAddress, "192.168.0.1");
  relayAddress[0] = '\0';
  addressBox = nullptr;
  panelShown = 0;
  helpScroll = 0;
  for (Sprite &s : spriteTable) s.hover = 0;
  game.computerMovesFirst = false;
  game.computerPlayer = 2;
  finishedGame = FinishedGame();
  recordsFolder.clear();
}
}  // namespace

// Settings, folder and clock are in place before the window is created, so nothing done during
// creation sees the previous test's values or real time. A failed ASSERT leaves at once and the
// test body is skipped, but gtest still calls TearDown.
void GameWindow::SetUp() {
  // Each test has a configuration folder of its own, empty: the game keeps
  // its settings and records there, never in the user's.
  char folder[] = "/tmp/gomoku-ui-test-XXXXXX";
  // mkdtemp writes the unique name over the X characters, hence the local array and not a pointer
  // to a literal.
  ASSERT_NE(mkdtemp(folder), nullptr);
  configFolder = folder;
  setenv("XDG_CONFIG_HOME", folder, 1);
  ResetSettings();
  clockSeconds = FixedClock;
  testsupport::ClearQuit();
  testsupport::UseManualClock(true);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterMainClass(instance);
  ASSERT_TRUE(CreateMainWindow(instance, SW_SHOWNORMAL));
  testsupport::PumpPending();
}

void GameWindow::TearDown() {
  // A test may have closed the window itself, or SetUp may have stopped before creating one.
  if (IsWindow(mainWindow)) DestroyWindow(mainWindow);
  testsupport::PumpPending();
  // Cleared after the pump, so a quit caused by destroying the window does not reach the next
  // test.
  testsupport::ClearQuit();
  testsupport::UseManualClock(false);
  std::error_code error;
  // The error_code overload reports a failed removal without throwing, and the result is ignored.
  std::filesystem::remove_all(configFolder, error);
}

void GameWindow::Click(int x, int y, testsupport::MouseButton button) {
  testsupport::Click(mainWindow, x, y, button);
  testsupport::PumpPending();
}

void GameWindow::Move(int x, int y) {
  testsupport::MouseMove(mainWindow, x, y);
  testsupport::PumpPending();
}

void GameWindow::ClickPoint(int x, int y, testsupport::MouseButton button) {
  Click(CellCentreX(x), CellCentreY(y), button);
}

void GameWindow::Advance(unsigned ms) {
  testsupport::AdvanceClock(ms);
  testsupport::PumpPending();
}

testsupport::Image GameWindow::Shot() {
  testsupport::PumpPending();
  testsupport::Image image;
  // EXPECT does not return, so after a failed capture the caller still gets an image.
  EXPECT_TRUE(testsupport::Capture(mainWindow, &image));
  return image;
}

bool GameWindow::ShowsSprite(const testsupport::Image &image, int index) {
  const Sprite &s = spriteTable[index];
  RECT panel{0, 0, 0, 0};
  // While the panel is hidden the rectangle stays empty, and PtInRect then excludes no point.
  if (panelShown) {
    GetWindowRect(panelWindow, &panel);
    POINT a{panel.left, panel.top}, b{panel.right, panel.bottom};
    // GetWindowRect gives screen coordinates, while the image and the sprite positions use the
    // main window's client coordinates.
    ScreenToClient(mainWindow, &a);
    ScreenToClient(mainWindow, &b);
    panel = RECT{a.x, a.y, b.x, b.y};
  }
  for (int y = 0; y < s.height; y += 3) {
    for (int x = 0; x < s.width; x += 3) {
      POINT p{s.x + x, s.y + y};
      if (PtInRect(&panel, p)) continue;
      if (image.At(p.x, p.y) != GetPixel(s.dc, x, y)) return false;
    }
  }
  return true;
}

bool GameWindow::ShowsStone(const testsupport::Image &image, int x, int y, int picture) {
  return ShowsStoneAt(image, CellLeft(x) + STONE_INSET, CellTop(y) + STONE_INSET, picture, true);
}

bool GameWindow::ShowsStoneAt(const testsupport::Image &image, int left, int top, int picture, bool skipDot) {
  const Sprite &strip = spriteTable[SPRITE_STONES];
  const Sprite &mask = spriteTable[SPRITE_STONES_MASK];
  int opaque = 0;
  for (int j = 0; j < STONE_SIZE; ++j) {
    for (int i = 0; i < STONE_SIZE; ++i) {
      // Pictures count from 1 and lie side by side in the strip: with 25-pixel stones, picture 3
      // starts at column 50.
      int sx = (picture - 1) * STONE_SIZE + i;
      // Black in the mask marks the stone's opaque pixels; the others show the board and are not
      // compared.
      if (GetPixel(mask.dc, sx, j) != RGB(0, 0, 0) || (skipDot && UnderLastMoveDot(i, j))) continue;
      ++opaque;
      if (image.At(left + i, top + j) != GetPixel(strip.dc, sx, j)) return false;
    }
  }
  // Without a minimum count, a blank mask would compare nothing and pass.
  return opaque > 100;
}

bool GameWindow::ShowsBareBoard(const testsupport::Image &image, int x, int y) {
  const Sprite &board = spriteTable[SPRITE_QIPAN];
  for (int j = 0; j < STONE_SIZE; ++j) {
    for (int i = 0; i < STONE_SIZE; ++i) {
      if (UnderLastMoveDot(i, j)) continue;
      int cx = CellLeft(x) + STONE_INSET + i, cy = CellTop(y) + STONE_INSET + j;
      if (image.At(cx, cy) != GetPixel(board.dc, cx - board.x, cy - board.y)) return false;
    }
  }
  return true;
}

bool GameWindow::UnderLastMoveDot(int i, int j) {
  // Turns an offset in the stone's square into a distance from the cell's centre; the area left
  // out is 7 x 7 pixels.
  int dx = STONE_INSET + i - CELL_PITCH / 2, dy = STONE_INSET + j - CELL_PITCH / 2;
  return dx >= -3 && dx <= 3 && dy >= -3 && dy <= 3;
}

bool GameWindow::ShowsLastMoveDot(const testsupport::Image &image, int x, int y, int picture) {
  COLORREF dot = LastMoveDotColour(picture);
  int cx = CellCentreX(x), cy = CellCentreY(y);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (image.At(cx + i, cy + j) != dot) return false;
  // Two single pixels show that the dot reaches beyond its 3 x 3 core; its corners are not tested,
  // so a round dot passes.
  return image.At(cx, cy - 2) == dot && image.At(cx - 2, cy) == dot;
}

bool GameWindow::ShowsWinMark(const testsupport::Image &image, int x, int y) {
  int cx = CellCentreX(x), cy = CellCentreY(y);
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i)
      if (image.At(cx + i, cy + j) != WIN_MARK_COLOUR) return false;
  // White is expected four pixels out, at the left and at the lower right corner, around the solid
  // 5 x 5 middle.
  return image.At(cx - 4, cy) == RGB(255, 255, 255) && image.At(cx + 4, cy + 4) == RGB(255, 255, 255);
}

bool GameWindow::InWinningLine(int x, int y) {
  if (!finishedGame.kept) return false;
  for (int i = 0; i < finishedGame.lineLength; ++i)
    if (finishedGame.line[i][0] == x && finishedGame.line[i][1] == y) return true;
  return false;
}

bool GameWindow::ShowsBackground(const testsupport::Image &image, RECT r) {
  HDC main = spriteTable[SPRITE_MAIN].dc;
  // Right and bottom are exclusive, and every second pixel is sampled in both directions.
  for (int y = r.top; y < r.bottom; y += 2)
    for (int x = r.left; x < r.right; x += 2)
      if (image.At(x, y) != GetPixel(main, x, y)) return false;
  return true;
}

bool GameWindow::ShowsMasked(const testsupport::Image &image, int picture, int mask, int x, int y) {
  const Sprite &s = spriteTable[picture];
  int opaque = 0;
  for (int j = 0; j < s.height; ++j) {
    for (int i = 0; i < s.width; ++i) {
      if (GetPixel(spriteTable[mask].dc, i, j) != RGB(0, 0, 0)) continue;
      ++opaque;
      if (image.At(x + i, y + j) != GetPixel(s.dc, i, j)) return false;
    }
  }
  return opaque > 0;
}

std::string GameWindow::Text(HWND box) {
  // Zero-filled, so a failed read yields an empty string; text beyond 599 bytes is cut.
  char text[600] = {};
  GetWindowTextA(box, text, sizeof text);
  return text;
}

}  // namespace uitest
