#include "ui/quit.h"

#include "core/master.h"
#include "ui/game_state.h"
#include "ui/label.h"
#include "ui/sprites.h"

namespace {

// The picture in the middle of the window; its buttons in its empty lower
// part, in the buttons' colours.
constexpr int QUESTION_X = (FRAME_WIDTH - 441) / 2, QUESTION_Y = (FRAME_HEIGHT - 179) / 2;
constexpr RECT YES_PLACE = {QUESTION_X + 110, QUESTION_Y + 122, QUESTION_X + 200, QUESTION_Y + 144};
constexpr RECT NO_PLACE = {QUESTION_X + 241, QUESTION_Y + 122, QUESTION_X + 331, QUESTION_Y + 144};

bool asked = false;

bool GameUnderWay() {
  return (historyLen > 0 && gameOver == 0) || (gameMode == MODE_NETWORK && netConnected == 1);
}

void Close(HWND window) {
  CancelMasterMove();
  PlayClick();
  SendMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace

void OnQuitCommand(HWND window) {
  if (!GameUnderWay()) {
    Close(window);
    return;
  }
  asked = true;
  PlayClick();
  // The keys answer it, whatever had the focus.
  SetFocus(window);
  // The text is centred by hand: the edit box aligns left.
  ShowLabel(LABEL_QUIT_YES, YES_PLACE, "             确定");
  ShowLabel(LABEL_QUIT_NO, NO_PLACE, "             取消");
  InvalidateRect(window, nullptr, FALSE);
}

bool QuitAsked() { return asked; }

void AnswerQuit(bool yes) {
  if (!asked) return;
  asked = false;
  HideLabel(LABEL_QUIT_YES);
  HideLabel(LABEL_QUIT_NO);
  if (yes) {
    Close(mainWindow);
    return;
  }
  PlayClick();
  InvalidateRect(mainWindow, nullptr, FALSE);
}

bool OnQuitKey(WPARAM key) {
  if (!asked) return false;
  if (key == VK_RETURN) AnswerQuit(true);
  if (key == VK_ESCAPE) AnswerQuit(false);
  return true;
}

void DrawQuitQuestion(HDC frame) {
  if (!asked) return;
  const Sprite &s = spriteTable[SPRITE_EXIT_MSG];
  BitBlt(frame, QUESTION_X, QUESTION_Y, s.width, s.height, SpriteDc(SPRITE_EXIT_MSG), 0, 0, SRCCOPY);
}
