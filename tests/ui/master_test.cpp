// The master strength in the window: its button, its reply arriving as a
// message while the window goes on working, and every way of leaving the
// game while it thinks: nothing may be placed afterwards and no thread may
// be left behind.
#include <cstdlib>
#include <functional>
#include <string>

#include "core/master.h"
#include "ui/game_state.h"
#include "ui/play.h"
#include "ui/shell.h"
#include "ui/sprites.h"
#include "window_fixture.h"

namespace uitest {
namespace {

using testsupport::BUTTON_LEFT;
using testsupport::BUTTON_RIGHT;

constexpr POINT START_BUTTON{550, 200}, OPTIONS_BUTTON{550, 280}, EXIT_BUTTON{550, 440}, CLOSE_BOX{631, 16},
    RETURN_BUTTON{70, 462}, MASTER_BUTTON{574, 213}, COMPUTER_MODE{244, 163}, TWO_PLAYERS_MODE{354, 163},
    HARD3_BUTTON{464, 213};

// A search can take its full second, or much longer under the sanitizers
// on a busy machine: the wait is for the reply, not for a time.
constexpr unsigned REPLY_WAIT_MS = 60000;

class Master : public GameWindow {
 protected:
  void Press(POINT p, testsupport::MouseButton button = BUTTON_LEFT) { Click(p.x, p.y, button); }
  void ChooseMaster() {
    Press(OPTIONS_BUTTON);
    Press(COMPUTER_MODE);
    Press(MASTER_BUTTON);
    ASSERT_EQ(difficulty, DIFFICULTY_MASTER);
    Press(RETURN_BUTTON);
    Press(START_BUTTON);
    ASSERT_EQ(historyLen, 0);
  }
};

TEST_F(Master, ButtonShowsInComputerModeOnlyAndChoosesStrengthThree) {
  Press(OPTIONS_BUTTON);
  Press(COMPUTER_MODE);
  ASSERT_EQ(difficulty, 0);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_HARD4));
  Press(MASTER_BUTTON);
  EXPECT_EQ(difficulty, DIFFICULTY_MASTER);
  testsupport::Image shot = Shot();
  EXPECT_TRUE(ShowsSprite(shot, SPRITE_HARD4_CHOSEN));
  for (int d = 0; d < 3; ++d) EXPECT_TRUE(ShowsSprite(shot, SPRITE_HARD1 + d)) << d;
  // Another strength takes the choice back.
  Press(HARD3_BUTTON);
  EXPECT_EQ(difficulty, 2);
  shot = Shot();
  EXPECT_TRUE(ShowsSprite(shot, SPRITE_HARD4));
  EXPECT_TRUE(ShowsSprite(shot, SPRITE_HARD1_CHOSEN + 2));
  // Not in two-player mode: no picture, and a press there chooses nothing.
  Press(TWO_PLAYERS_MODE);
  EXPECT_TRUE(ShowsBackground(Shot(), SpriteRect(SPRITE_HARD4)));
  Press(MASTER_BUTTON);
  EXPECT_EQ(difficulty, 2);
}

TEST_F(Master, ReplyComesAsAMessageWhileTheWindowWorksAndPressesAreHeld) {
  ChooseMaster();
  ClickPoint(7, 7);
  ASSERT_EQ(historyLen, 1);
  ASSERT_TRUE(MasterThinking());
  // The board takes no press while the master thinks ...
  ClickPoint(0, 0);
  EXPECT_EQ(board[0], 0);
  EXPECT_EQ(historyLen, 1);
  // ... but the window goes on: hover pictures and the blinking stone.
  Move(START_BUTTON.x, START_BUTTON.y);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_START_LIGHT));
  Advance(BLINK_PERIOD);
  EXPECT_EQ(lastStoneShown, 0);
  Advance(BLINK_PERIOD);
  ASSERT_TRUE(testsupport::PumpUntil([] { return historyLen == 2; }, REPLY_WAIT_MS));
  EXPECT_FALSE(MasterThinking());
  EXPECT_EQ(currentPlayer, 1);
  int reply = history[1][1] * 15 + history[1][0];
  EXPECT_EQ(board[reply], 2);
  // Next to the first stone, as any sound reply is.
  EXPECT_LE(std::abs(history[1][0] - 7), 2);
  EXPECT_LE(std::abs(history[1][1] - 7), 2);
  // The person's turn again: presses are taken.
  ClickPoint(0, 0);
  EXPECT_EQ(board[0], 1);
  ASSERT_TRUE(testsupport::PumpUntil([] { return historyLen == 4; }, REPLY_WAIT_MS));
}

// Each way out of a game while the master thinks, and what must be true
// after it: the search stopped, its thread joined, and no stone of its own.
TEST_F(Master, EveryWayOutCancelsTheSearchCleanly) {
  struct Way {
    const char *name;
    std::function<void()> act;
    int historyAfter;  // -1: the window is gone
  } ways[] = {
      {"Start", [this] { Press(START_BUTTON); }, 0},
      {"Options", [this] { Press(OPTIONS_BUTTON); }, 0},
      {"take-back", [this] { ClickPoint(3, 3, BUTTON_RIGHT); }, 0},
      {"Exit, answered with Enter",
       [this] {
         Press(EXIT_BUTTON);
         testsupport::PressKey(VK_RETURN);
         testsupport::PumpPending();
       },
       -1},
      {"close box", [this] { Press(CLOSE_BOX); }, -1},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    if (!IsWindow(mainWindow)) {
      testsupport::ClearQuit();
      ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    }
    if (screen != SCREEN_BOARD) Press(RETURN_BUTTON);
    ChooseMaster();
    ClickPoint(7, 7);
    ASSERT_TRUE(MasterThinking());
    way.act();
    EXPECT_FALSE(MasterThinking());
    // Whatever the worker posted before it stopped is in the queue now; it
    // must be dropped when it comes.
    testsupport::PumpPending();
    if (way.historyAfter < 0) {
      EXPECT_FALSE(IsWindow(mainWindow));
      EXPECT_TRUE(testsupport::QuitSeen());
    } else {
      EXPECT_EQ(historyLen, way.historyAfter);
      EXPECT_EQ(currentPlayer, 1);
      for (int c = 0; c < BOARD_CELLS; ++c) EXPECT_EQ(board[c], 0) << c;
    }
  }
  if (!IsWindow(mainWindow)) {
    testsupport::ClearQuit();
    ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  }
  // After all that, a game at the master strength still plays.
  if (screen != SCREEN_BOARD) Press(RETURN_BUTTON);
  ChooseMaster();
  ClickPoint(7, 7);
  ASSERT_TRUE(testsupport::PumpUntil([] { return historyLen == 2; }, REPLY_WAIT_MS));
}

}  // namespace
}  // namespace uitest
