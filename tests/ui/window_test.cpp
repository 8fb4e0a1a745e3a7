// The main window driven as a person would drive it: games on the board,
// the options and help screens, hover pictures, the title strip and closing.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "net/discovery.h"
#include "net/net_game.h"
#include "ui/game_state.h"
#include "ui/panel.h"
#include "ui/play.h"
#include "ui/shell.h"
#include "ui/sprites.h"
#include "window_fixture.h"

namespace uitest {
namespace {

using testsupport::BUTTON_LEFT;
using testsupport::BUTTON_RIGHT;

// Places on the screens, client coordinates.
constexpr POINT START_BUTTON{550, 200}, OPTIONS_BUTTON{550, 280}, HELP_BUTTON{550, 360},
    EXIT_BUTTON{550, 440}, CLOSE_BOX{631, 16}, RETURN_BUTTON{70, 462};
POINT ModeButton(int mode) { return POINT{244 + 110 * mode, 163}; }
POINT RowButton(int i) { return POINT{244 + 110 * i, 213}; }  // strength or role
POINT PaletteCell(int picture) {
  return POINT{194 + ((picture - 1) % 8) * 36 + 18, 249 + ((picture - 1) / 8) * 35 + 17};
}

std::string WinText(int winnerPicture) {
  return std::string("游戏结束，") + PieceColourName(winnerPicture) + "方胜，开始新游戏!!!";
}

class Window : public GameWindow {
 protected:
  void Press(POINT p, testsupport::MouseButton button = BUTTON_LEFT) { Click(p.x, p.y, button); }

  void ChooseOnOptions(POINT p) {
    Press(OPTIONS_BUTTON);
    ASSERT_EQ(screen, SCREEN_OPTIONS);
    Press(p);
    Press(RETURN_BUTTON);
    ASSERT_EQ(screen, SCREEN_BOARD);
  }

  // Every stone on the board shows its player's picture, apart from the
  // points the panel covers; the stones of a winning line carry its mark.
  void ExpectStonesPainted() {
    testsupport::Image image = Shot();
    for (int y = 0; y < BOARD_SIZE; ++y) {
      for (int x = 0; x < BOARD_SIZE; ++x) {
        if (panelShown && CellTop(y) + STONE_INSET + STONE_SIZE > 408 && CellLeft(x) + STONE_INSET < 457)
          continue;
        int v = board[y * BOARD_SIZE + x];
        if (InWinningLine(x, y))
          EXPECT_TRUE(ShowsWinMark(image, x, y)) << "point " << x << "," << y;
        else if (v == 0)
          EXPECT_TRUE(ShowsBareBoard(image, x, y)) << "point " << x << "," << y;
        else
          EXPECT_TRUE(ShowsStone(image, x, y, v == 1 ? piece1 : piece2)) << "point " << x << "," << y;
      }
    }
  }
};

TEST_F(Window, StartsOnTheBoardScreenWithTheStartUpValues) {
  EXPECT_EQ(screen, SCREEN_BOARD);
  EXPECT_EQ(piece1, 15);
  EXPECT_EQ(piece2, 16);
  EXPECT_EQ(currentPlayer, 1);
  EXPECT_EQ(lastMoveX, -1);
  EXPECT_EQ(gameOver, 0);
  EXPECT_EQ(panelShown, 0);
  EXPECT_FALSE(IsWindowVisible(panelWindow));
  RECT client;
  GetClientRect(mainWindow, &client);
  EXPECT_EQ(client.right, 648);
  EXPECT_EQ(client.bottom, 515);
  testsupport::Image image = Shot();
  for (int i : {SPRITE_QIPAN, SPRITE_START_DARK, SPRITE_OPTION_DARK, SPRITE_HELP_DARK, SPRITE_EXIT_DARK})
    EXPECT_TRUE(ShowsSprite(image, i)) << "sprite " << i;
}

TEST_F(Window, StartButtonIsStopWhileANetworkGameRuns) {
  gameMode = MODE_NETWORK;
  netConnected = 1;
  InvalidateRect(mainWindow, nullptr, FALSE);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_STOP_DARK));
  Move(START_BUTTON.x, START_BUTTON.y);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_STOP_LIGHT));
  netConnected = 0;
  InvalidateRect(mainWindow, nullptr, FALSE);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_START_LIGHT));
}

TEST_F(Window, ComputerGamesAtEachStrengthPlayToTheirEnd) {
  for (int strength = 0; strength < 3; ++strength) {
    SCOPED_TRACE(strength);
    ChooseOnOptions(RowButton(strength));
    ASSERT_EQ(difficulty, strength);
    Press(START_BUTTON);
    ASSERT_EQ(historyLen, 0);
    ASSERT_EQ(panelShown, 0);
    // The person takes the free points in reading order; the computer answers
    // each at once, until one of them has five.
    int presses = 0;
    while (!gameOver && presses < 120) {
      int free = 0;
      while (board[free] != 0) ++free;
      int before = historyLen;
      ClickPoint(free % 15, free / 15);
      ++presses;
      ASSERT_EQ(board[free], 1);
      ASSERT_TRUE(historyLen == before + 2 || (gameOver && historyLen == before + 1));
    }
    ASSERT_EQ(gameOver, 1);
    int winner = currentPlayer == 1 ? 2 : 1;
    EXPECT_EQ(panelShown, 1);
    EXPECT_EQ(Text(panelDisplay), WinText(winner == 1 ? piece1 : piece2));
    ExpectStonesPainted();
    // A press on the ended game's board starts the next game; it places
    // nothing, and the next press plays.
    int free = 0;
    while (board[free] != 0) ++free;
    ClickPoint(free % 15, free / 15);
    EXPECT_EQ(historyLen, 0);
    EXPECT_EQ(gameOver, 0);
    EXPECT_EQ(panelShown, 0);
    ClickPoint(7, 7);
    EXPECT_EQ(historyLen, 2);
  }
}

TEST_F(Window, TwoPlayerGameWithTakeBacks) {
  ChooseOnOptions(ModeButton(MODE_TWO_PLAYERS));
  ASSERT_EQ(gameMode, MODE_TWO_PLAYERS);
  // A right press with nothing to take back does nothing.
  ClickPoint(7, 7, BUTTON_RIGHT);
  EXPECT_EQ(historyLen, 0);

  ClickPoint(7, 7);
  ClickPoint(8, 8);
  ClickPoint(7, 8);
  ClickPoint(9, 9);
  ASSERT_EQ(historyLen, 4);
  EXPECT_EQ(board[9 * 15 + 9], 2);
  // One take-back per right press gives the turn back to its player.
  ClickPoint(3, 3, BUTTON_RIGHT);
  EXPECT_EQ(historyLen, 3);
  EXPECT_EQ(board[9 * 15 + 9], 0);
  EXPECT_EQ(currentPlayer, 2);
  EXPECT_EQ(lastMoveX, 7);
  EXPECT_EQ(lastMoveY, 8);
  EXPECT_TRUE(ShowsBareBoard(Shot(), 9, 9));
  // Pressing an occupied point changes nothing.
  ClickPoint(7, 7);
  EXPECT_EQ(historyLen, 3);

  ClickPoint(0, 0);   // 2
  ClickPoint(7, 9);   // 1
  ClickPoint(0, 1);   // 2
  ClickPoint(7, 10);  // 1
  ClickPoint(0, 2);   // 2
  ExpectStonesPainted();
  ClickPoint(7, 11);  // 1: five down column 7
  ASSERT_EQ(gameOver, 1);
  EXPECT_EQ(Text(panelDisplay), WinText(piece1));
  // After the end a right press beside the board takes the move back, and
  // the game goes on as if it had not ended: the same player moves again.
  Click(470, 100, BUTTON_RIGHT);
  EXPECT_EQ(board[11 * 15 + 7], 0);
  EXPECT_EQ(gameOver, 0);
  EXPECT_EQ(currentPlayer, 1);
  ClickPoint(7, 11);
  ASSERT_EQ(gameOver, 1);
  // Start clears the board at once and slides the panel away.
  Press(START_BUTTON);
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(gameOver, 0);
  EXPECT_EQ(panelShown, 0);
  ExpectStonesPainted();
}

TEST_F(Window, ShiftOrBothButtonsOnTheBoardPlaceNothing) {
  ChooseOnOptions(ModeButton(MODE_TWO_PLAYERS));
  testsupport::KeyDown(VK_SHIFT);
  ClickPoint(5, 5);
  testsupport::KeyUp(VK_SHIFT);
  EXPECT_EQ(historyLen, 0);
  // The right button held while the left goes down: flags of both buttons.
  testsupport::MouseDown(mainWindow, CellCentreX(5), CellCentreY(5), BUTTON_RIGHT);
  testsupport::MouseDown(mainWindow, CellCentreX(5), CellCentreY(5), BUTTON_LEFT);
  testsupport::MouseUp(mainWindow, CellCentreX(5), CellCentreY(5), BUTTON_LEFT);
  testsupport::MouseUp(mainWindow, CellCentreX(5), CellCentreY(5), BUTTON_RIGHT);
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 0);
}

TEST_F(Window, LastStoneBlinks) {
  ChooseOnOptions(ModeButton(MODE_TWO_PLAYERS));
  ClickPoint(7, 3);
  ClickPoint(7, 5);
  ClickPoint(6, 0);
  ClickPoint(7, 4);
  EXPECT_TRUE(ShowsStone(Shot(), 7, 4, piece2));
  Advance(500);
  // Only the last stone hides: the stones above and below it in its
  // column are drawn as ever, also when the whole window is painted again
  // in the hidden phase (uncovered, say).
  InvalidateRect(mainWindow, nullptr, FALSE);
  testsupport::Image hidden = Shot();
  EXPECT_TRUE(ShowsBareBoard(hidden, 7, 4));
  EXPECT_TRUE(ShowsStone(hidden, 7, 3, piece1));
  EXPECT_TRUE(ShowsStone(hidden, 7, 5, piece2));
  EXPECT_TRUE(ShowsStone(hidden, 6, 0, piece1));
  Advance(500);
  EXPECT_TRUE(ShowsStone(Shot(), 7, 4, piece2));
  // A stone placed in the hidden phase brings the previous one back at once,
  // and is itself drawn for a whole period.
  Advance(500);
  ClickPoint(7, 6);
  testsupport::Image after = Shot();
  EXPECT_TRUE(ShowsStone(after, 7, 4, piece2));
  EXPECT_TRUE(ShowsStone(after, 7, 6, piece1));
  Advance(499);
  EXPECT_TRUE(ShowsStone(Shot(), 7, 6, piece1));
  Advance(1);
  EXPECT_TRUE(ShowsBareBoard(Shot(), 7, 6));
}

TEST_F(Window, APaintDrawsEveryPixelOfTheBackgroundOnEveryScreen) {
  // The board screen leaves out of the background what the pictures drawn
  // over it cover. Painted over two different fills, a pixel that nothing
  // drew would keep the fill it was given.
  ChooseOnOptions(ModeButton(MODE_TWO_PLAYERS));
  ClickPoint(7, 7);
  const Sprite &main = spriteTable[SPRITE_MAIN];
  HDC windowDc = GetDC(mainWindow);
  auto paintOver = [&](COLORREF fill) {
    HDC dc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, 650, 517);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 650, 517};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    PaintWindow(dc);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < main.height; ++y)
      for (int x = 0; x < main.width; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
  };
  for (int shown : {SCREEN_BOARD, SCREEN_OPTIONS, SCREEN_HELP}) {
    screen = shown;
    std::vector<COLORREF> one = paintOver(RGB(255, 0, 255)), other = paintOver(RGB(0, 255, 0));
    for (size_t i = 0; i < one.size(); ++i)
      if (one[i] != other[i]) {
        ADD_FAILURE() << "screen " << shown << ": nothing drawn at " << i % main.width << ","
                      << i / main.width;
        break;
      }
  }
  screen = SCREEN_BOARD;
  ReleaseDC(mainWindow, windowDc);
}

TEST_F(Window, OptionsScreenModesStrengthsAndRoles) {
  Press(OPTIONS_BUTTON);
  ASSERT_EQ(screen, SCREEN_OPTIONS);
  testsupport::Image image = Shot();
  for (int i :
       std::initializer_list<int>{SPRITE_OPTION_CAPTION, SPRITE_RETURN_DARK, SPRITE_LABEL_MODE,
                                  SPRITE_MODE1_CHOSEN, SPRITE_MODE1 + 1, SPRITE_MODE1 + 2, SPRITE_LABEL_HARD,
                                  SPRITE_HARD1_CHOSEN, SPRITE_HARD1 + 1, SPRITE_HARD1 + 2})
    EXPECT_TRUE(ShowsSprite(image, i)) << "sprite " << i;

  // Strength buttons work with either mouse button.
  Press(RowButton(2), BUTTON_RIGHT);
  EXPECT_EQ(difficulty, 2);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_HARD1_CHOSEN + 2));

  // Two players: neither the strength row nor the role row.
  Press(ModeButton(MODE_TWO_PLAYERS));
  EXPECT_EQ(gameMode, MODE_TWO_PLAYERS);
  image = Shot();
  EXPECT_TRUE(ShowsSprite(image, SPRITE_MODE1_CHOSEN + 1));
  EXPECT_TRUE(ShowsBackground(image, RECT{57, 200, 514, 227}));
  Press(RowButton(0));
  EXPECT_EQ(difficulty, 2);  // no strength buttons in this mode

  // Network: the role row, host chosen, and the address box, empty for the
  // host: it hosts on this machine.
  Press(ModeButton(MODE_NETWORK));
  EXPECT_EQ(gameMode, MODE_NETWORK);
  image = Shot();
  for (int i :
       std::initializer_list<int>{SPRITE_LABEL_NET, SPRITE_NET1_CHOSEN, SPRITE_NET1 + 1, SPRITE_NET1 + 2})
    EXPECT_TRUE(ShowsSprite(image, i)) << "sprite " << i;
  ASSERT_NE(addressBox, nullptr);
  EXPECT_TRUE(IsWindowVisible(addressBox));
  EXPECT_EQ(Text(addressBox), "");

  Press(RowButton(ROLE_WATCHER));
  EXPECT_EQ(netRole, ROLE_WATCHER);
  ASSERT_NE(addressBox, nullptr);
  EXPECT_TRUE(IsWindowVisible(addressBox));
  EXPECT_EQ(Text(addressBox), "192.168.0.1");
  Press(RowButton(ROLE_GUEST));
  EXPECT_EQ(netRole, ROLE_GUEST);
  HWND box = addressBox;
  EXPECT_NE(box, nullptr);
  // Back to host: the same box, with the host's own text.
  Press(RowButton(ROLE_HOST));
  EXPECT_EQ(addressBox, box);
  EXPECT_EQ(Text(addressBox), "");
  Press(ModeButton(MODE_COMPUTER));
  EXPECT_EQ(addressBox, nullptr);
  EXPECT_FALSE(IsWindow(box));
  Press(ModeButton(MODE_COMPUTER));
  EXPECT_EQ(gameMode, MODE_COMPUTER);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_HARD1_CHOSEN + 2));
}

TEST_F(Window, AddressBoxShowsItsColoursAndKeepsItsText) {
  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_NETWORK));
  Press(RowButton(ROLE_GUEST));
  ASSERT_NE(addressBox, nullptr);
  // Right of the short default text the box shows its own background.
  EXPECT_EQ(Shot().At(616, 214), RGB(255, 255, 255));

  // Replace the text as a person would: click into it, delete, type.
  Click(600, 214);
  testsupport::PressKey(VK_END);
  for (int i = 0; i < 12; ++i) testsupport::PressKey(VK_BACK);
  testsupport::TypeText("10.0.0.7");
  testsupport::PumpPending();
  EXPECT_EQ(Text(addressBox), "10.0.0.7");
  Press(RETURN_BUTTON);
  EXPECT_EQ(screen, SCREEN_BOARD);
  EXPECT_EQ(addressBox, nullptr);
  EXPECT_STREQ(hostAddress, "10.0.0.7");
  Press(OPTIONS_BUTTON);
  ASSERT_NE(addressBox, nullptr);
  EXPECT_EQ(Text(addressBox), "10.0.0.7");
  // Leaving network mode closes it again.
  Press(ModeButton(MODE_TWO_PLAYERS));
  EXPECT_EQ(addressBox, nullptr);
}

// The host names where its game is held (a gomoku-relay, or nothing for
// this machine), the guest where to find one: each role keeps its own text
// through role changes and leaving the screen.
TEST_F(Window, HostAndGuestKeepTheirOwnAddresses) {
  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_NETWORK));
  ASSERT_EQ(netRole, ROLE_HOST);
  ASSERT_NE(addressBox, nullptr);
  SetWindowTextA(addressBox, "relay.example.org:9000/friday");
  Press(RowButton(ROLE_GUEST));
  EXPECT_EQ(Text(addressBox), "192.168.0.1");
  SetWindowTextA(addressBox, "10.0.0.7");
  Press(RowButton(ROLE_WATCHER));  // guest and watcher share theirs
  EXPECT_EQ(Text(addressBox), "10.0.0.7");
  Press(RowButton(ROLE_HOST));
  EXPECT_EQ(Text(addressBox), "relay.example.org:9000/friday");
  Press(RETURN_BUTTON);
  EXPECT_EQ(addressBox, nullptr);
  EXPECT_STREQ(relayAddress, "relay.example.org:9000/friday");
  EXPECT_STREQ(hostAddress, "10.0.0.7");
  Press(OPTIONS_BUTTON);
  ASSERT_NE(addressBox, nullptr);
  EXPECT_EQ(Text(addressBox), "relay.example.org:9000/friday");
}

// Choosing the guest role looks for hosts on the LAN: the first found goes
// into an untouched box, and the panel names it once the board shows. An
// address the player typed stays. (Here the "LAN" is this machine.)
TEST_F(Window, AGuestFindsAHostAndKeepsATypedAddress) {
  ASSERT_EQ(SocketsStart(), 0);
  DiscoveryResponder host;
  ASSERT_TRUE(host.Start(0, 9555, "study-pc"));
  const int savedPort = netGamePort;
  netGamePort = host.Port();
  hostSearchTarget = DISCOVERY_LOOPBACK;
  // One tick of the search's timer once the host has answered.
  auto answered = [&](int count) {
    for (int i = 0; i < 1000 && host.Answered() < count; i++) Sleep(10);
    Advance(100);
    return host.Answered() >= count;
  };

  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_NETWORK));
  Press(RowButton(ROLE_GUEST));
  ASSERT_TRUE(answered(2));  // the query in each form
  EXPECT_EQ(Text(addressBox), "127.0.0.1:9555");
  Press(RETURN_BUTTON);
  EXPECT_STREQ(hostAddress, "127.0.0.1:9555");
  EXPECT_EQ(panelShown, 1);
  EXPECT_EQ(Text(panelDisplay), "找到主机 127.0.0.1:9555 (study-pc)");

  // Typed over, the box is the player's: a new search leaves it alone.
  Press(OPTIONS_BUTTON);
  SetWindowTextA(addressBox, "10.0.0.7");
  Press(RowButton(ROLE_WATCHER));
  for (int i = 0; i < 25; i++) Advance(100);
  EXPECT_EQ(host.Answered(), 2) << "no query for a typed address";
  EXPECT_EQ(Text(addressBox), "10.0.0.7");

  netGamePort = savedPort;
  hostSearchTarget = DISCOVERY_BROADCAST;
  host.Stop();
  SocketsStop();
}

// Addresses and host names wider than the box are typed whole: the text
// scrolls sideways.
TEST_F(Window, AddressBoxTakesAddressesWiderThanItself) {
  const std::string longName(63, 'h');
  for (const std::string &address :
       {std::string("192.168.100.200"), longName, std::string("gomoku-host.example.lan")}) {
    SCOPED_TRACE(address);
    Press(OPTIONS_BUTTON);
    Press(ModeButton(MODE_NETWORK));
    Press(RowButton(ROLE_GUEST));
    ASSERT_NE(addressBox, nullptr);
    Click(600, 214);
    testsupport::KeyDown(VK_CONTROL);
    testsupport::PressKey('A');
    testsupport::KeyUp(VK_CONTROL);
    testsupport::TypeText(address.c_str());
    testsupport::PumpPending();
    EXPECT_EQ(Text(addressBox), address);
    Press(RETURN_BUTTON);
    EXPECT_EQ(std::string(hostAddress), address);
  }
}

TEST_F(Window, PaletteKeepsThePlayersColoursApart) {
  Press(OPTIONS_BUTTON);
  struct Step {
    const char *what;
    int picture;
    testsupport::MouseButton button;
    int piece1, piece2;
  } steps[] = {
      {"player 1 cannot take player 2's colour", 8, BUTTON_LEFT, 15, 16},
      {"player 2 cannot take player 1's colour", 7, BUTTON_RIGHT, 15, 16},
      {"player 1 takes picture 3", 3, BUTTON_LEFT, 3, 16},
      {"player 2 cannot take 11, the colour of 3", 11, BUTTON_RIGHT, 3, 16},
      {"player 2 takes picture 9", 9, BUTTON_RIGHT, 3, 9},
      {"own picture again changes nothing", 3, BUTTON_LEFT, 3, 9},
  };
  for (const Step &s : steps) {
    Press(PaletteCell(s.picture), s.button);
    EXPECT_EQ(piece1, s.piece1) << s.what;
    EXPECT_EQ(piece2, s.piece2) << s.what;
  }
  // The last line of the area lies below the cells: no picture 17 to 24.
  Click(200, 319);
  Click(200, 319, BUTTON_RIGHT);
  EXPECT_EQ(piece1, 3);
  EXPECT_EQ(piece2, 9);

  testsupport::Image image = Shot();
  EXPECT_TRUE(ShowsMasked(image, SPRITE_SELECT_RED, SPRITE_SELECT_RED + 1, 199 + 2 * 36, 249));
  EXPECT_TRUE(ShowsMasked(image, SPRITE_SELECT_GREEN, SPRITE_SELECT_GREEN + 1, 199, 284));

  // The chosen pictures are the stones of the next game.
  Press(RETURN_BUTTON);
  ClickPoint(7, 7);
  ASSERT_EQ(board[7 * 15 + 7], 1);
  int reply = -1;
  for (int i = 0; i < BOARD_CELLS; ++i)
    if (board[i] == 2) reply = i;
  ASSERT_GE(reply, 0);
  testsupport::Image game = Shot();
  EXPECT_TRUE(ShowsStone(game, 7, 7, 3));
  EXPECT_TRUE(ShowsStone(game, reply % 15, reply / 15, 9));
}

TEST_F(Window, HelpScrollsFromTheStartAndReturns) {
  auto viewportMatches = [this](int offset) {
    // Each pixel of the window is the background ANDed with the help
    // picture's row offset + (y - 100); rows past the picture leave the
    // background.
    testsupport::Image image = Shot();
    const Sprite &help = spriteTable[SPRITE_HELP_TEXT];
    HDC main = spriteTable[SPRITE_MAIN].dc;
    for (int y = HELP_VIEW.top; y < 380; y += 2) {
      for (int x = HELP_VIEW.left; x < 572; x += 3) {
        COLORREF expected = GetPixel(main, x, y);
        int row = offset + y - help.y;
        if (row < help.height) expected &= GetPixel(help.dc, x - help.x, row);
        if (image.At(x, y) != expected) return false;
      }
    }
    return true;
  };
  Press(HELP_BUTTON);
  ASSERT_EQ(screen, SCREEN_HELP);
  EXPECT_EQ(helpScroll, 0);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_HELP_CAPTION));
  EXPECT_TRUE(viewportMatches(0));
  // Each period of the timer moves the picture up by one row.
  for (int i = 0; i < 40; ++i) Advance(50);
  EXPECT_EQ(helpScroll, 40);
  EXPECT_TRUE(viewportMatches(40));
  for (int i = 40; i < 2200; ++i) SendMessageA(mainWindow, WM_TIMER, TIMER_SCROLL, 0);
  EXPECT_TRUE(viewportMatches(2200));
  ASSERT_FALSE(viewportMatches(1000)) << "the check must tell offsets apart";
  for (int i = 2200; i < HELP_SCROLL_MAX; ++i) SendMessageA(mainWindow, WM_TIMER, TIMER_SCROLL, 0);
  EXPECT_EQ(helpScroll, HELP_SCROLL_MAX);
  SendMessageA(mainWindow, WM_TIMER, TIMER_SCROLL, 0);
  EXPECT_EQ(helpScroll, 0);
  for (int i = 0; i < 7; ++i) Advance(50);
  EXPECT_EQ(helpScroll, 7);

  Press(RETURN_BUTTON);
  EXPECT_EQ(screen, SCREEN_BOARD);
  for (int i = 0; i < 20; ++i) Advance(50);
  EXPECT_EQ(helpScroll, 7);  // the scroll timer has stopped
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_QIPAN));
  Press(HELP_BUTTON);
  EXPECT_EQ(helpScroll, 0);
}

TEST_F(Window, HoverPicturesFollowTheCursorAndGoBackWhenItLeaves) {
  Move(START_BUTTON.x, START_BUTTON.y);
  testsupport::Image image = Shot();
  ASSERT_FALSE(ShowsSprite(image, SPRITE_START_DARK)) << "the two pictures must differ";
  EXPECT_TRUE(ShowsSprite(image, SPRITE_START_LIGHT));
  EXPECT_TRUE(ShowsSprite(image, SPRITE_OPTION_DARK));
  Move(OPTIONS_BUTTON.x, OPTIONS_BUTTON.y);
  image = Shot();
  EXPECT_TRUE(ShowsSprite(image, SPRITE_START_DARK));
  EXPECT_TRUE(ShowsSprite(image, SPRITE_OPTION_LIGHT));
  Move(CLOSE_BOX.x, CLOSE_BOX.y);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_CLOSE_GREEN));
  Move(HELP_BUTTON.x, HELP_BUTTON.y);
  // The cursor leaves the window without a mouse move inside it.
  Move(700, 600);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_HELP_LIGHT));
  Advance(100);
  image = Shot();
  EXPECT_TRUE(ShowsSprite(image, SPRITE_HELP_DARK));
  EXPECT_TRUE(ShowsSprite(image, SPRITE_CLOSE_RED));
  // Only a mouse move over the window arms the next reset.
  EXPECT_EQ(hoverDirty, 0);
}

TEST_F(Window, TitleStripDragsTheWindowWithEitherButton) {
  for (testsupport::MouseButton button : {BUTTON_LEFT, BUTTON_RIGHT}) {
    SCOPED_TRACE(button == BUTTON_LEFT ? "left" : "right");
    RECT before, after;
    GetWindowRect(mainWindow, &before);
    testsupport::MouseDown(mainWindow, 300, 12, button);
    testsupport::MouseMove(mainWindow, 340, 30);
    testsupport::MouseUp(mainWindow, 340, 30, button);
    testsupport::PumpPending();
    GetWindowRect(mainWindow, &after);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 18);
    // The move ended with the button: the window stays where it is now.
    testsupport::MouseMove(mainWindow, 100, 100);
    testsupport::PumpPending();
    RECT later;
    GetWindowRect(mainWindow, &later);
    EXPECT_EQ(later.left, after.left);
    EXPECT_EQ(later.top, after.top);
    EXPECT_EQ(screen, SCREEN_BOARD);
  }
}

TEST_F(Window, HoverFollowsTheCursorUnderAWindowThatOpensBeneathIt) {
  // The cursor rests on the close box when a new window opens in the same
  // place: the box shows lit with no mouse move at all.
  Move(CLOSE_BOX.x, CLOSE_BOX.y);
  DestroyWindow(mainWindow);
  testsupport::PumpPending();
  for (Sprite &s : spriteTable) s.hover = 0;
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  ASSERT_TRUE(ShowsSprite(Shot(), SPRITE_CLOSE_GREEN));
  // Moving off it inside the window puts it back at once.
  Move(300, 300);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_CLOSE_RED));

  // A button lit when the cursor left the window lights again on return.
  Move(START_BUTTON.x, START_BUTTON.y);
  Move(700, 600);
  Advance(100);
  ASSERT_TRUE(ShowsSprite(Shot(), SPRITE_START_DARK));
  Move(START_BUTTON.x, START_BUTTON.y);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_START_LIGHT));
}

TEST_F(Window, UnknownCommandChangesNothing) {
  SendMessageA(mainWindow, WM_COMMAND, 99, 0);
  testsupport::PumpPending();
  EXPECT_TRUE(IsWindow(mainWindow));
  EXPECT_EQ(screen, SCREEN_BOARD);
  EXPECT_FALSE(testsupport::QuitSeen());
}

TEST_F(Window, CloseBoxAndExitEndTheProgram) {
  for (POINT where : {CLOSE_BOX, EXIT_BUTTON}) {
    if (!IsWindow(mainWindow)) {
      testsupport::ClearQuit();
      ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    }
    Press(where);
    EXPECT_FALSE(IsWindow(mainWindow));
    int code = -1;
    EXPECT_TRUE(testsupport::QuitSeen(&code));
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
}  // namespace uitest
