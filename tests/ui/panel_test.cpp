// The message panel on the real main window: sliding in and out, its
// timers, the refusal outside network mode, the ticker's notices, and texts
// that arrive while another screen shows.
#include "ui/panel.h"

#include <cstring>
#include <string>

#include "ui/game_state.h"
#include "ui/shell.h"
#include "ui/sprites.h"
#include "window_fixture.h"

namespace uitest {
namespace {

const char WELCOME[] = "澄川计算机学校欢迎你!!!";
const char REFUSAL[] = "游戏模式为非网络模式，不能进行消息传送!!!";

class Panel : public GameWindow {
 protected:
  // The panel's top-left corner in client coordinates of the main window.
  POINT PanelPlace() {
    RECT r;
    GetWindowRect(panelWindow, &r);
    POINT p{r.left, r.top};
    ScreenToClient(mainWindow, &p);
    return p;
  }
  void ExpectShown(const std::string &text) {
    EXPECT_EQ(panelShown, 1);
    EXPECT_TRUE(IsWindowVisible(panelWindow));
    POINT p = PanelPlace();
    EXPECT_EQ(p.x, 25);
    EXPECT_EQ(p.y, 408);
    EXPECT_EQ(Text(panelDisplay), text);
  }
  void ExpectHidden() {
    EXPECT_EQ(panelShown, 0);
    EXPECT_FALSE(IsWindowVisible(panelWindow));
  }
  // The notice the ticker picks with the fixed clock.
  static std::string ExpectedNotice() {
    lcg::srand(static_cast<unsigned>(FIXED_CLOCK));
    lcg::rand();  // the next period
    return noticeTexts[lcg::rand() % NOTICE_COUNT];
  }
};

TEST_F(Panel, SlidesInWithTheEndOfAGameAndAwayAfterTenSeconds) {
  gameMode = MODE_TWO_PLAYERS;
  for (int x = 0; x < 4; ++x) {
    ClickPoint(x, 0);
    ClickPoint(x, 1);
  }
  ExpectHidden();
  ClickPoint(4, 0);
  ASSERT_EQ(gameOver, 1);
  ExpectShown("游戏结束，黑方胜，开始新游戏!!!");
  // Its face is the message picture, above the board.
  testsupport::Image image = Shot();
  const Sprite &face = spriteTable[SPRITE_MESSAGE];
  for (int x = 20; x < 410; x += 13)
    EXPECT_EQ(image.At(25 + x, 408 + 10), GetPixel(face.dc, x, 10)) << "x " << x;
  Advance(9999);
  EXPECT_EQ(panelShown, 1);
  Advance(1);
  ExpectHidden();
  // The board it covered is painted again.
  EXPECT_TRUE(ShowsBareBoard(Shot(), 5, 13));
}

TEST_F(Panel, EnterOnTheBoardShowsTheHeldTextAndAFurtherTextReplacesIt) {
  testsupport::PressKey(VK_RETURN);
  testsupport::PumpPending();
  ExpectShown(WELCOME);
  SendMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>("第二条消息"), 0);
  ExpectShown("第二条消息");
}

TEST_F(Panel, EnterOutsideNetworkModeRefusesAndStaysAMinute) {
  testsupport::PressKey(VK_RETURN);
  testsupport::PumpPending();
  ASSERT_EQ(GetFocus(), panelInput);
  testsupport::TypeText(u8"你好");
  testsupport::PumpPending();
  ASSERT_NE(Text(panelInput).find("你好"), std::string::npos);
  testsupport::PressKey(VK_RETURN);
  testsupport::PumpPending();
  ExpectShown(REFUSAL);
  EXPECT_EQ(Text(panelInput), "");
  Advance(59999);
  EXPECT_EQ(panelShown, 1);
  Advance(1);
  ExpectHidden();
}

TEST_F(Panel, EachKeyInTheInputBoxKeepsThePanelTenSecondsMore) {
  testsupport::PressKey(VK_RETURN);
  testsupport::PumpPending();
  ASSERT_EQ(GetFocus(), panelInput);
  Advance(8000);
  testsupport::TypeText("a");
  testsupport::PressKey(VK_LEFT);
  testsupport::PumpPending();
  Advance(9999);
  EXPECT_EQ(panelShown, 1);
  Advance(1);
  ExpectHidden();
}

TEST_F(Panel, TextsForThePanelOnOtherScreensAreDropped) {
  for (POINT button : {POINT{550, 280}, POINT{550, 360}}) {
    Click(button.x, button.y);
    ASSERT_NE(screen, SCREEN_BOARD);
    SendMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>("迟到的消息"), 0);
    testsupport::PressKey(VK_RETURN);
    SendMessageA(mainWindow, WM_TIMER, TIMER_TICKER, 0);
    testsupport::PumpPending();
    ExpectHidden();
    Click(70, 462);  // Return
    ASSERT_EQ(screen, SCREEN_BOARD);
    ExpectHidden();
  }
  // Nothing was kept for later.
  testsupport::PressKey(VK_RETURN);
  testsupport::PumpPending();
  ExpectShown(WELCOME);
}

TEST_F(Panel, CommandsThatChangeTheScreenSlideThePanelAway) {
  for (POINT button : {POINT{550, 200}, POINT{550, 280}, POINT{550, 360}}) {
    if (screen != SCREEN_BOARD) Click(70, 462);
    testsupport::PressKey(VK_RETURN);
    testsupport::PumpPending();
    ASSERT_EQ(panelShown, 1);
    Click(button.x, button.y);
    ExpectHidden();
  }
}

TEST_F(Panel, TickerShowsANoticeOnlyWhenThePanelIsFree) {
  std::string notice = ExpectedNotice();
  SendMessageA(mainWindow, WM_TIMER, TIMER_TICKER, 0);
  testsupport::PumpPending();
  ExpectShown(notice);
  // A period with the panel up passes without a notice.
  SendMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>("对局消息"), 0);
  SendMessageA(mainWindow, WM_TIMER, TIMER_TICKER, 0);
  testsupport::PumpPending();
  ExpectShown("对局消息");
}

TEST_F(Panel, FirstNoticeComesAfterSixtySecondsAndAHundredAndThirtyMilliseconds) {
  // A fresh program: the generator is still in its first state when the
  // window is made.
  DestroyWindow(mainWindow);
  testsupport::PumpPending();
  testsupport::ClearQuit();
  lcg::srand(1);
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  testsupport::PumpPending();
  std::string notice = ExpectedNotice();
  Advance(60129);
  ExpectHidden();
  Advance(1);
  ExpectShown(notice);
}

TEST_F(Panel, TextWithoutItsNulIsShownOnlyUpToThePacketField) {
  std::string unterminated(600, 'x');  // the first 500 bytes lack a NUL
  SendMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>(unterminated.data()), 0);
  EXPECT_EQ(Text(panelDisplay), std::string(500, 'x'));
}

}  // namespace
}  // namespace uitest
