// Input: mouse messages and their key flags, keys to the focus, typed text
// as GBK characters, dragging a window by its caption.
#include <SDL2/SDL.h>

#include "fixture.h"
#include "layer.h"

namespace {

using testsupport::PumpPending;

class Input : public LayerTest {};

TEST_F(Input, MouseMessagesCarryClientPointAndKeyFlags) {
  HWND w = MakeTop(200, 150, WS_POPUPWINDOW | WS_VISIBLE, 100, 100);
  PumpPending();
  received.clear();
  testsupport::MouseMove(w, 5, 6);
  testsupport::MouseDown(w, 10, 20);
  testsupport::MouseDown(w, 11, 21, testsupport::BUTTON_RIGHT);
  testsupport::MouseUp(w, 11, 21, testsupport::BUTTON_RIGHT);
  testsupport::MouseUp(w, 11, 21);
  testsupport::KeyDown(VK_SHIFT);
  testsupport::MouseDown(w, 12, 22, testsupport::BUTTON_RIGHT);
  testsupport::KeyDown(VK_CONTROL);
  testsupport::MouseMove(w, 13, 23);
  testsupport::MouseUp(w, 13, 23, testsupport::BUTTON_RIGHT);
  testsupport::KeyUp(VK_CONTROL);
  testsupport::KeyUp(VK_SHIFT);
  PumpPending();
  struct Row {
    UINT message;
    WPARAM flags;
    int x, y;
  } expected[] = {
      {WM_MOUSEMOVE, 0, 5, 6},
      {WM_LBUTTONDOWN, MK_LBUTTON, 10, 20},
      {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 11, 21},
      {WM_RBUTTONUP, MK_LBUTTON, 11, 21},
      {WM_LBUTTONUP, 0, 11, 21},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 12, 22},
      {WM_MOUSEMOVE, MK_RBUTTON | MK_SHIFT | MK_CONTROL, 13, 23},
      {WM_RBUTTONUP, MK_SHIFT | MK_CONTROL, 13, 23},
  };
  std::vector<Received> mouse;
  for (auto &r : received)
    if (r.message >= WM_MOUSEMOVE && r.message <= WM_MBUTTONUP) mouse.push_back(r);
  ASSERT_EQ(mouse.size(), std::size(expected));
  for (size_t i = 0; i < mouse.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mouse[i].message, expected[i].message);
    EXPECT_EQ(mouse[i].wParam, expected[i].flags);
    EXPECT_EQ(ClientX(mouse[i].lParam), expected[i].x);
    EXPECT_EQ(ClientY(mouse[i].lParam), expected[i].y);
  }
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100 + 1 + 13);
  EXPECT_EQ(p.y, 100 + 1 + 23);
  DestroyWindow(w);
}

TEST_F(Input, KeysGoToTheFocusAsItIsWhenTheyAreRetrieved) {
  HWND top = MakeTop(200, 150, WS_POPUP | WS_VISIBLE, 0, 0);
  HWND child = MakeChild(top, 10, 10, 50, 50);
  handlers[WM_LBUTTONDOWN] = [](HWND h, WPARAM, LPARAM) -> LRESULT {
    SetFocus(h);
    return 0;
  };
  PumpPending();
  EXPECT_EQ(GetFocus(), top);
  received.clear();
  testsupport::Click(top, 20, 20);  // the child takes the focus when this is handled
  testsupport::PressKey(VK_RETURN);
  PumpPending();
  ASSERT_EQ(Of(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_KEYDOWN)[0].window, child);
  EXPECT_EQ(Of(WM_KEYDOWN)[0].wParam, WPARAM(VK_RETURN));
  ASSERT_EQ(Of(WM_CHAR).size(), 1u) << "TranslateMessage makes the Enter character";
  EXPECT_EQ(Of(WM_CHAR)[0].wParam, WPARAM(13));
  EXPECT_EQ(Of(WM_KILLFOCUS, top).size(), 1u);
  EXPECT_EQ(Of(WM_SETFOCUS, child).size(), 1u);
  DestroyWindow(top);
}

TEST_F(Input, TypedTextArrivesAsGbkCharacters) {
  HWND w = MakeTop(100, 100, WS_POPUP | WS_VISIBLE);
  PumpPending();
  received.clear();
  testsupport::TypeText(u8"a中文€");  // the euro sign is in code page 936 too
  PumpPending();
  std::string got;
  for (auto &r : Of(WM_CHAR, w)) got += char(r.wParam);
  EXPECT_EQ(got, "a中文€");  // this file's literals are GBK at run time
  received.clear();
  testsupport::TypeText("\xF0\x9F\x98\x80x");  // an emoji has no GBK form: dropped
  PumpPending();
  ASSERT_EQ(Of(WM_CHAR, w).size(), 1u);
  EXPECT_EQ(Of(WM_CHAR, w)[0].wParam, WPARAM('x'));
  DestroyWindow(w);
}

// Either button starts the move; it ends when that button goes up.
TEST_F(Input, CaptionDragMovesTheWindowUntilTheButtonIsReleased) {
  struct Case {
    testsupport::MouseButton button;
    UINT down, up;
  } cases[] = {{testsupport::BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP},
               {testsupport::BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.down);
    HWND w = MakeTop(200, 150, WS_POPUPWINDOW | WS_VISIBLE, 100, 100);
    handlers[c.down] = [](HWND h, WPARAM, LPARAM) -> LRESULT {
      ReleaseCapture();
      SendMessageA(h, WM_NCLBUTTONDOWN, HTCAPTION, LPARAM(GetMessagePos()));
      return 0;
    };
    PumpPending();
    received.clear();
    testsupport::MouseDown(w, 50, 10, c.button);
    testsupport::MouseMove(w, 60, 15);
    testsupport::MouseMove(w, 80, 40);
    testsupport::MouseUp(w, 80, 40, c.button);
    testsupport::MouseMove(w, 60, 60);  // after the drag: an ordinary move
    PumpPending();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 130);
    EXPECT_EQ(Of(c.up).size(), 0u) << "the move loop eats the release";
    EXPECT_EQ(Of(WM_MOUSEMOVE).size(), 1u);
    DestroyWindow(w);
    handlers.clear();
  }
}

// SIGINT and SIGTERM reach the program as SDL's quit event: every top-level
// window is asked to close, as its close box would ask it; if one stays
// open, the message loop ends anyway.
TEST_F(Input, QuitRequestClosesEveryTopLevelWindow) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "a window refuses" : "the windows close");
    testsupport::ClearQuit();
    HWND a = MakeTop(100, 100, WS_POPUP | WS_VISIBLE, 0, 0);
    HWND b = MakeTop(100, 100, WS_POPUP, 200, 0);  // hidden ones too
    HWND child = MakeChild(a, 10, 10, 20, 20);
    if (refuse) handlers[WM_CLOSE] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; };
    PumpPending();
    received.clear();
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    PumpPending();
    EXPECT_EQ(Of(WM_CLOSE, a).size(), 1u);
    EXPECT_EQ(Of(WM_CLOSE, b).size(), 1u);
    EXPECT_EQ(Of(WM_CLOSE, child).size(), 0u);
    EXPECT_EQ(IsWindow(a) || IsWindow(b), refuse);
    int code = -1;
    EXPECT_EQ(testsupport::QuitSeen(&code), refuse);
    if (refuse) {
      EXPECT_EQ(code, 0);
    }
    handlers.clear();
    DestroyWindow(a);
    DestroyWindow(b);
  }
}

// The edit control reads Shift and Control as of the messages retrieved,
// not as the keyboard is now.
TEST_F(Input, KeyStateFollowsRetrievedMessages) {
  HWND w = MakeTop(100, 100, WS_POPUP | WS_VISIBLE);
  PumpPending();
  testsupport::KeyDown(VK_SHIFT);
  EXPECT_FALSE(layer::gQueue.syncShift) << "not yet retrieved";
  PumpPending();
  EXPECT_TRUE(layer::gQueue.syncShift);
  testsupport::KeyUp(VK_SHIFT);
  PumpPending();
  EXPECT_FALSE(layer::gQueue.syncShift);
  DestroyWindow(w);
}

}  // namespace
