// What the board screen says beside the board: the status plaque (mode,
// strength, whose turn with that player's stone, the move number), the dot
// on the last stone, the winning line kept in sight when the panel opens,
// and who moves first against the computer.
#include <cstdio>
#include <string>
#include <vector>

#include "core/master.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/label.h"
#include "ui/play.h"
#include "ui/replay.h"
#include "ui/sprites.h"
#include "ui/status.h"
#include "window_fixture.h"

namespace uitest {
namespace {

using testsupport::BUTTON_RIGHT;

constexpr POINT OPTIONS_BUTTON{550, 280}, RETURN_BUTTON{70, 462};
POINT FirstButton(int computer) { return POINT{244 + 110 * computer, 383}; }
// Where the plaque's stone is drawn (its well is part of the plaque).
constexpr int PLAQUE_STONE_X = 477, PLAQUE_STONE_Y = 73;

class Status : public GameWindow {
 protected:
  void Press(POINT p, testsupport::MouseButton button = testsupport::BUTTON_LEFT) { Click(p.x, p.y, button); }
  // The plaque's stone shows picture p, or only the well when p is 0.
  bool PlaqueShowsStone(const testsupport::Image &image, int picture) {
    if (picture == 0) {
      const Sprite &plaque = spriteTable[SPRITE_STATUS];
      for (int j = 0; j < STONE_SIZE; j += 2)
        for (int i = 0; i < STONE_SIZE; i += 2)
          if (image.At(PLAQUE_STONE_X + i, PLAQUE_STONE_Y + j) !=
              GetPixel(plaque.dc, PLAQUE_STONE_X - plaque.x + i, PLAQUE_STONE_Y - plaque.y + j))
            return false;
      return true;
    }
    return ShowsStoneAt(image, PLAQUE_STONE_X, PLAQUE_STONE_Y, picture, false);
  }
  static std::string Line(int label) { return LabelWindow(label) ? Text(LabelWindow(label)) : "(none)"; }
  void ExpectLines(const char *mode, const char *who, const char *move) {
    EXPECT_EQ(Line(LABEL_STATUS_MODE), mode);
    EXPECT_EQ(Line(LABEL_STATUS_WHO), who);
    EXPECT_EQ(Line(LABEL_STATUS_MOVE), move);
  }
  void ChooseFirst(bool computer) {
    Press(OPTIONS_BUTTON);
    Press(FirstButton(computer ? 1 : 0));
    Press(RETURN_BUTTON);
  }
  // Plays the person's stones on border points two apart, which never make
  // five, until the computer has won.
  void LetTheComputerWin() {
    std::vector<POINT> spare;
    for (int i = 0; i < BOARD_SIZE; i += 2) spare.push_back(POINT{i, 0}), spare.push_back(POINT{i, 14});
    for (int i = 2; i < BOARD_SIZE - 1; i += 2) spare.push_back(POINT{0, i}), spare.push_back(POINT{14, i});
    for (POINT p : spare) {
      if (gameOver) break;
      if (!game.Playable(p.x, p.y)) continue;
      int before = historyLen;
      ClickPoint(p.x, p.y);
      EXPECT_EQ(historyLen, gameOver ? historyLen : before + 2) << "the person's stone and the answer";
    }
  }
};

// ---------------------------------------------------------------- the plaque

TEST_F(Status, ThePlaqueFollowsTheGameMoveByMove) {
  gameMode = MODE_TWO_PLAYERS;
  StartNextGame();
  testsupport::Image image = Shot();
  ExpectLines("双人对战", "玩家1", "第 1 手");
  EXPECT_TRUE(PlaqueShowsStone(image, piece1));

  // The press repaints only the stone's square; the plaque follows all the same.
  ClickPoint(7, 7);
  image = Shot();
  ExpectLines("双人对战", "玩家2", "第 2 手");
  EXPECT_TRUE(PlaqueShowsStone(image, piece2));
  ClickPoint(8, 8);
  EXPECT_TRUE(PlaqueShowsStone(Shot(), piece1));
  ExpectLines("双人对战", "玩家1", "第 3 手");

  // A take-back turns it back.
  Press(POINT{550, 120}, BUTTON_RIGHT);
  EXPECT_TRUE(PlaqueShowsStone(Shot(), piece2));
  ExpectLines("双人对战", "玩家2", "第 2 手");
}

TEST_F(Status, AgainstTheComputerItNamesTheStrengthAndYou) {
  const char *names[] = {"人机对战 · 初级", "人机对战 · 中级", "人机对战 · 高级", "人机对战 · 大师"};
  for (int d = 0; d <= DIFFICULTY_MASTER; ++d) {
    difficulty = d;
    StartNextGame();
    Shot();
    EXPECT_EQ(Line(LABEL_STATUS_MODE), names[d]);
  }
  difficulty = 0;
  StartNextGame();
  ClickPoint(0, 0);
  testsupport::Image image = Shot();
  ExpectLines("人机对战 · 初级", "你", "第 3 手");
  EXPECT_TRUE(PlaqueShowsStone(image, piece1));
}

// Every state the words can be in, from the game's state as it stands.
TEST_F(Status, TheWordsForEveryTurn) {
  struct Case {
    const char *what;
    int mode, role, player, history, connected, myTurn, over, winner;
    const char *mode_text, *who;
    int stone;  // 0 none, 1 player 1's, 2 player 2's
  } cases[] = {
      {"the computer to move", MODE_COMPUTER, 0, 2, 1, 0, 0, 0, 0, "人机对战 · 初级", "电脑思考中…", 2},
      {"the person won", MODE_COMPUTER, 0, 2, 9, 0, 0, RESULT_WIN, 1, "人机对战 · 初级", "你赢了", 1},
      {"the computer won", MODE_COMPUTER, 0, 1, 10, 0, 0, RESULT_WIN, 2, "人机对战 · 初级", "电脑胜", 2},
      {"a draw", MODE_TWO_PLAYERS, 0, 2, 225, 0, 0, RESULT_DRAW, 0, "双人对战", "平局", 0},
      {"two players, a win", MODE_TWO_PLAYERS, 0, 1, 10, 0, 0, RESULT_WIN, 2, "双人对战", "玩家2胜", 2},
      {"not connected", MODE_NETWORK, ROLE_HOST, 1, 0, 0, 1, 0, 0, "网络对战 · 主机", "未连接", 0},
      {"host's own turn", MODE_NETWORK, ROLE_HOST, 1, 0, 1, 1, 0, 0, "网络对战 · 主机", "你", 1},
      {"host waits for the guest", MODE_NETWORK, ROLE_HOST, 2, 1, 1, 0, 0, 0, "网络对战 · 主机", "对手", 2},
      {"guest before the first move", MODE_NETWORK, ROLE_GUEST, 1, 0, 1, 0, 0, 0, "网络对战 · 客户",
       "等待主机…", 1},
      {"guest's turn", MODE_NETWORK, ROLE_GUEST, 2, 1, 1, 1, 0, 0, "网络对战 · 客户", "你", 2},
      {"watcher", MODE_NETWORK, ROLE_WATCHER, 2, 3, 1, 0, 0, 0, "网络对战 · 观战", "客户", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    g.gameMode = c.mode;
    g.currentPlayer = c.player;
    g.historyLen = c.history;
    g.gameOver = c.over != 0;
    g.result = c.over;
    g.winner = c.winner;
    game = g;
    netRole = c.role;
    netConnected = static_cast<BYTE>(c.connected);
    myTurn = static_cast<BYTE>(c.myTurn);
    StatusText s = DescribeStatus();
    EXPECT_EQ(s.mode, c.mode_text);
    EXPECT_EQ(s.who, c.who);
    EXPECT_EQ(s.stone, c.stone == 0 ? 0 : c.stone == 1 ? piece1 : piece2);
    EXPECT_EQ(s.move, (c.over ? "共 " : "第 ") + std::to_string(c.history + (c.over ? 0 : 1)) + " 手");
  }
  netConnected = 0;
  game = Game();
}

TEST_F(Status, OnlyTheBoardScreenShowsIt) {
  Shot();
  ASSERT_NE(LabelWindow(LABEL_STATUS_WHO), nullptr);
  Press(OPTIONS_BUTTON);
  testsupport::Image image = Shot();
  for (int label : {LABEL_STATUS_MODE, LABEL_STATUS_WHO, LABEL_STATUS_MOVE})
    EXPECT_EQ(LabelWindow(label), nullptr) << label;
  EXPECT_TRUE(ShowsBackground(image, SpriteRect(SPRITE_STATUS)));
  Press(RETURN_BUTTON);
  image = Shot();
  EXPECT_NE(LabelWindow(LABEL_STATUS_WHO), nullptr);
  EXPECT_TRUE(PlaqueShowsStone(image, piece1));
}

TEST_F(Status, AReplayNamesTheRecordsPlayers) {
  std::string path = configFolder + "/five.psq";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "Piskvorky 15x15, 11:11, 0\r\n8,8,0\r\n8,9,0\r\n9,8,0\r\n9,9,0\r\n10,8,0\r\n10,10,0\r\n"
      "11,8,0\r\n7,7,0\r\n12,8,0\r\n",
      f);
  std::fclose(f);
  OpenReplay(path);
  ASSERT_TRUE(ReplayActive());
  testsupport::Image image = Shot();
  ExpectLines("棋谱回放", "玩家1胜", "");
  EXPECT_TRUE(PlaqueShowsStone(image, piece1));
  testsupport::PressKey(VK_LEFT);
  image = Shot();
  ExpectLines("棋谱回放", "玩家1", "");
  EXPECT_TRUE(PlaqueShowsStone(image, piece1));
  testsupport::PressKey(VK_LEFT);
  EXPECT_TRUE(PlaqueShowsStone(Shot(), piece2));
  EXPECT_EQ(Line(LABEL_STATUS_WHO), "玩家2");
  // Leaving the replay brings the game's own words back.
  testsupport::PressKey(VK_ESCAPE);
  Shot();
  ASSERT_FALSE(ReplayActive());
  ExpectLines("人机对战 · 初级", "你", "第 1 手");
}

// ---------------------------------------------------------------- the last stone

TEST_F(Status, TheLastStoneKeepsItsDotThroughTheBlink) {
  gameMode = MODE_TWO_PLAYERS;
  StartNextGame();
  ClickPoint(3, 4);
  ClickPoint(5, 6);
  testsupport::Image image = Shot();
  ASSERT_EQ(lastStoneShown, 1);
  EXPECT_TRUE(ShowsStone(image, 5, 6, piece2));
  EXPECT_TRUE(ShowsLastMoveDot(image, 5, 6, piece2));
  EXPECT_FALSE(ShowsLastMoveDot(image, 3, 4, piece1)) << "only the last stone has it";
  EXPECT_TRUE(ShowsStone(image, 3, 4, piece1));
  // The hidden phase: the stone goes, its dot stays.
  Advance(BLINK_PERIOD);
  image = Shot();
  ASSERT_EQ(lastStoneShown, 0);
  EXPECT_TRUE(ShowsBareBoard(image, 5, 6));
  EXPECT_TRUE(ShowsLastMoveDot(image, 5, 6, piece2));
  // On the bare point it is ringed, unlike the board's own dots.
  COLORREF ring = LastMoveDotColour(piece2) == RGB(255, 255, 255) ? RGB(24, 24, 24) : RGB(255, 255, 255);
  EXPECT_EQ(image.At(CellCentreX(5) - 3, CellCentreY(6)), ring);
  EXPECT_EQ(image.At(CellCentreX(5), CellCentreY(6) + 3), ring);
}

// The dot shows on each of the sixteen pictures: it is far from the stone's
// own middle in brightness.
TEST_F(Status, TheDotShowsOnEveryStone) {
  HDC strip = spriteTable[SPRITE_STONES].dc;
  auto light = [](COLORREF c) {
    return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
  };
  for (int p = 1; p <= PIECE_PICTURES; ++p) {
    COLORREF middle = GetPixel(strip, (p - 1) * STONE_SIZE + STONE_SIZE / 2, STONE_SIZE / 2);
    int difference = light(middle) - light(LastMoveDotColour(p));
    EXPECT_GT(difference < 0 ? -difference : difference, 90) << "picture " << p;
  }
}

// ---------------------------------------------------------------- the five and the panel

TEST_F(Status, ThePanelLeavesEveryMarkOfTheFiveInSight) {
  for (int row : {13, 2}) {
    SCOPED_TRACE("five on row " + std::to_string(row));
    gameMode = MODE_TWO_PLAYERS;
    StartNextGame();
    for (int i = 0; i < 5; ++i) {
      ClickPoint(3 + i, row);
      if (i < 4) ClickPoint(3 + i, 7);
    }
    ASSERT_EQ(gameOver, 1);
    ASSERT_EQ(panelShown, 1);
    testsupport::Image image = Shot();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ShowsWinMark(image, 3 + i, row)) << "column " << 3 + i;
    // The panel still shows whole, where it is.
    RECT r;
    GetWindowRect(panelWindow, &r);
    POINT top{r.left, r.top};
    ScreenToClient(mainWindow, &top);
    EXPECT_EQ(top.y, row == 13 ? 40 : 408);
    // The next game puts the panel away; the usual place is used again.
    StartNextGame();
    EXPECT_EQ(panelShown, 0);
  }
}

// ---------------------------------------------------------------- who moves first

TEST_F(Status, AWholeGameEachWayRound) {
  for (bool computerFirst : {false, true}) {
    SCOPED_TRACE(computerFirst ? "the computer first" : "the person first");
    ChooseFirst(computerFirst);
    StartNextGame();
    int computer = computerFirst ? 1 : 2, person = computerFirst ? 2 : 1;
    ASSERT_EQ(game.computerPlayer, computer);
    if (computerFirst) {
      // It has opened at the centre with player 1's stone; the person plays the other.
      ASSERT_EQ(historyLen, 1);
      EXPECT_EQ(board[7 * BOARD_SIZE + 7], 1);
      EXPECT_TRUE(ShowsStone(Shot(), 7, 7, piece1));
      ExpectLines("人机对战 · 初级", "你", "第 2 手");
      EXPECT_TRUE(PlaqueShowsStone(Shot(), piece2));
    } else {
      EXPECT_EQ(historyLen, 0);
    }
    ClickPoint(0, 0);
    EXPECT_EQ(board[0], person);
    EXPECT_TRUE(ShowsStone(Shot(), 0, 0, person == 1 ? piece1 : piece2));
    LetTheComputerWin();
    ASSERT_EQ(gameOver, 1);
    EXPECT_EQ(game.winner, computer);
    // Stones alternate from player 1, whoever that was.
    for (int i = 0; i < historyLen; ++i)
      EXPECT_EQ(board[history[i][1] * BOARD_SIZE + history[i][0]], i % 2 == 0 ? 1 : 2) << "move " << i;
    Shot();
    ExpectLines("人机对战 · 初级", "电脑胜", ("共 " + std::to_string(historyLen) + " 手").c_str());
    // The record says which player the computer was.
    std::string info = FormatRecordInfo(game.winner, 0);
    EXPECT_NE(info.find(computerFirst ? "player 1 wins" : "player 2 wins"), std::string::npos) << info;
    EXPECT_EQ(info.find("the computer moved first") != std::string::npos, computerFirst) << info;
  }
}

TEST_F(Status, TheComputersOpeningIsNeverTakenBack) {
  ChooseFirst(true);
  ASSERT_EQ(historyLen, 1) << "an empty board takes the new choice at once";
  // Nothing of the person's to take back yet.
  Press(POINT{550, 120}, BUTTON_RIGHT);
  EXPECT_EQ(historyLen, 1);
  ClickPoint(0, 0);
  ASSERT_EQ(historyLen, 3);
  Press(POINT{550, 120}, BUTTON_RIGHT);
  EXPECT_EQ(historyLen, 1);
  EXPECT_EQ(currentPlayer, 2);
  EXPECT_EQ(board[7 * BOARD_SIZE + 7], 1);
  // The master opens at the centre too, and at once.
  difficulty = DIFFICULTY_MASTER;
  StartNextGame();
  EXPECT_FALSE(MasterThinking());
  EXPECT_EQ(historyLen, 1);
  EXPECT_EQ(board[7 * BOARD_SIZE + 7], 1);
  difficulty = 0;
}

// A game under way keeps its sides: the choice waits for the next game.
TEST_F(Status, TheChoiceWaitsForTheNextGame) {
  ClickPoint(0, 0);
  ASSERT_EQ(historyLen, 2);
  ChooseFirst(true);
  EXPECT_EQ(historyLen, 2);
  EXPECT_EQ(game.computerPlayer, 2);
  StartNextGame();
  EXPECT_EQ(game.computerPlayer, 1);
  EXPECT_EQ(historyLen, 1);
}

}  // namespace
}  // namespace uitest
