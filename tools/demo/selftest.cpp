// The demo's self-test: everything the demonstration shows, driven through
// the same input path a user's mouse and keyboard take, and checked on the
// composed pixels.
#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.h"
#include "tools/demo/demo.h"

namespace {

int failures = 0;

// A failed check is counted and the run goes on, so one run reports every check; SelfTest succeeds
// only if the count is still 0.
void Check(bool ok, const char *what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) failures++;
}

std::string Text(HWND w) {
  char buffer[2048];
  GetWindowTextA(w, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

bool demo::SelfTest(const char *savePath) {
  using namespace testsupport;
  PumpPending();

  Image shot;
  Capture(mainWindow, &shot, false);
  Check(shot.width == WIDTH && shot.height == HEIGHT, "a 650 x 517 window");
  Check(shot.At(0, 0) == RGB(0, 0, 0) && shot.At(649, 300) == RGB(0, 0, 0), "its one-pixel border");
  // Stone 0 at client (40, 60): its centre is the picture, its corner the
  // background (masked transfer).
  Capture(mainWindow, &shot);
  // (52, 72) is the stone's middle pixel, 12 in from its corner. MakePictures gives it shade 155,
  // so red is 155 and blue 155 / 3 = 51.
  Check(GetRValue(shot.At(52, 72)) > 150 && GetBValue(shot.At(52, 72)) < 120, "a masked stone's inside");
  Check(GetRValue(shot.At(40, 60)) == 30, "the background around the stone");
  RECT pr = PANEL_RECT;
  Check(GetRValue(shot.At(pr.left, pr.top)) == 30, "the panel's rounded corner shows the background");
  // Three rows down is inside the eight-pixel frame, and 100 across is well clear of the rounded
  // corner.
  Check(shot.At(pr.left + 100, pr.top + 3) == RGB(60, 90, 160), "the panel's frame");
  Check(shot.At(pr.left + 410, pr.top + 60) == RGB(188, 210, 251), "the display box's background colour");

  // Below the title strip and above the panel, which starts at row 330, so OnClick counts it.
  Click(mainWindow, 300, 250);
  PumpUntil([] { return clicks == 1; });
  Check(clicks == 1, "a click counted (and its sound played)");

  // The box starts with a prompt in it. End, then Home with Shift held, selects the whole line,
  // and Delete clears it, so that the comparison sees the typed text alone.
  Click(input, 5, 8);
  PressKey(VK_END);
  KeyDown(VK_SHIFT);
  PressKey(VK_HOME);
  KeyUp(VK_SHIFT);
  PressKey(VK_DELETE);
  TypeText(u8"你好，世界");
  PumpPending();
  Check(Text(input) == "你好，世界", "Chinese typed into the input box");
  PressKey(VK_RETURN);
  PumpPending();
  Check(Text(input).empty() && Text(display).find("你说: 你好，世界") != std::string::npos,
        "Enter moves the line into the display box");

  RECT before, after;
  GetWindowRect(mainWindow, &before);
  // Row 10 is in the title strip and column 200 is far from the close box. The pointer ends 30
  // right and 20 down of where it was pressed, and the window must have moved by as much.
  MouseDown(mainWindow, 200, 10);
  MouseMove(mainWindow, 215, 20);
  MouseMove(mainWindow, 230, 30);
  MouseUp(mainWindow, 230, 30);
  PumpPending();
  GetWindowRect(mainWindow, &after);
  Check(after.left == before.left + 30 && after.top == before.top + 20, "dragged by the title strip");

  if (savePath) {
    Capture(mainWindow, &shot, false);
    Check(SavePng(shot, savePath), "saved the picture");
  }
  return failures == 0;
}
