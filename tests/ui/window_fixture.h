// The real main window under the platform layer, driven with injected input
// as a person would drive it. Pixels are checked at the places the geometry
// gives, against the sprites' own pictures, so any artwork passes and any
// misplaced or missing picture fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "test_support.h"

namespace uitest {

// A fixed clock, so that the computer's visit order and the ticker's
// notices are the same on every run.
constexpr long long FIXED_CLOCK = 1700000000LL;

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Input at client coordinates of the main window; everything it causes
  // (commands, paints) is handled before these return.
  void Click(int x, int y, testsupport::MouseButton button = testsupport::BUTTON_LEFT);
  void Move(int x, int y);
  // Centre of the board point (x, y).
  void ClickPoint(int x, int y, testsupport::MouseButton button = testsupport::BUTTON_LEFT);
  // Lets the fake clock run on by ms, handling the timers that fall due.
  void Advance(unsigned ms);

  testsupport::Image Shot();
  // The window shows sprite `index` in its place (sampled every few pixels,
  // skipping the places where the panel or another child lies).
  bool ShowsSprite(const testsupport::Image &image, int index);
  // The 25 x 25 stone of point (x, y) shows stone picture p / the bare board,
  // the middle where the last move's dot goes left out.
  bool ShowsStone(const testsupport::Image &image, int x, int y, int picture);
  // The same for a stone whose square starts at (left, top) in the window,
  // with or without the dot's middle.
  bool ShowsStoneAt(const testsupport::Image &image, int left, int top, int picture, bool skipDot);
  bool ShowsBareBoard(const testsupport::Image &image, int x, int y);
  static bool UnderLastMoveDot(int i, int j);  // (i, j) inside the 25 x 25 square
  // The last move's dot, in the colour that shows on stone picture p.
  bool ShowsLastMoveDot(const testsupport::Image &image, int x, int y, int picture);
  // The mark of a winning line on point (x, y), and whether the point is one
  // of the line that the game keeps.
  bool ShowsWinMark(const testsupport::Image &image, int x, int y);
  static bool InWinningLine(int x, int y);
  // The rectangle shows the background picture only.
  bool ShowsBackground(const testsupport::Image &image, RECT r);
  // A masked picture (frame or stone) drawn with its top-left corner at (x, y).
  bool ShowsMasked(const testsupport::Image &image, int picture, int mask, int x, int y);
  // The text of an edit box.
  static std::string Text(HWND box);

  // The test's own configuration folder ($XDG_CONFIG_HOME).
  std::string configFolder;
};

}  // namespace uitest
