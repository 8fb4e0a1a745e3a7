// The 64 pictures the main window is made of, where each one goes, and the
// painting of the three screens from them.
//
// Every picture is decoded once, when the main window is created, into a
// memory bitmap compatible with the screen; painting is then nothing but
// block transfers into an off-screen picture that reaches the window in one
// copy.
#pragma once

#include <array>

#include "platform.h"

struct Sprite {
  int x;  // where the sprite is drawn, client coordinates of the main window
  int y;
  int width;  // also the size of its memory bitmap
  int height;
  HBITMAP bitmap;  // null until loaded
  HDC dc;          // memory device context holding the bitmap; null until loaded
  BYTE hover;      // 1 while TrackHover last saw the cursor over the sprite
};

// The index of a sprite is its identity everywhere in the program.
enum {
  SPRITE_MAIN = 0,
  SPRITE_CLOSE_RED = 1,
  SPRITE_CLOSE_GREEN = 2,
  SPRITE_QIPAN = 3,
  SPRITE_START_DARK = 4,
  SPRITE_OPTION_DARK = 5,
  SPRITE_HELP_DARK = 6,
  SPRITE_EXIT_DARK = 7,
  SPRITE_START_LIGHT = 8,
  SPRITE_OPTION_LIGHT = 9,
  SPRITE_HELP_LIGHT = 10,
  SPRITE_EXIT_LIGHT = 11,
  SPRITE_OPTION_CAPTION = 12,
  SPRITE_RETURN_LIGHT = 13,
  SPRITE_RETURN_DARK = 14,
  SPRITE_LABEL_MODE = 15,
  SPRITE_LABEL_HARD = 16,
  SPRITE_LABEL_NET = 17,
  SPRITE_LABEL_STONE = 18,
  SPRITE_MODE1 = 19,  // 19..21 not chosen, 22..24 chosen
  SPRITE_MODE1_CHOSEN = 22,
  SPRITE_HARD1 = 25,  // 25..27 not chosen, 28..30 chosen
  SPRITE_HARD1_CHOSEN = 28,
  SPRITE_NET1 = 31,  // 31..33 not chosen, 34..36 chosen
  SPRITE_NET1_CHOSEN = 34,
  SPRITE_PALETTE = 37,
  SPRITE_SELECT_GREEN = 38,  // frame on player 2's picture; 39 its mask
  SPRITE_SELECT_RED = 40,    // frame on player 1's picture; 41 its mask
  SPRITE_STONES = 42,        // 16 stones of 25 x 25 side by side; 43 its mask
  SPRITE_STONES_MASK = 43,
  SPRITE_MESSAGE = 44,
  SPRITE_STOP_DARK = 45,
  SPRITE_STOP_LIGHT = 46,
  SPRITE_HELP_TEXT = 47,
  SPRITE_HELP_CAPTION = 48,
  SPRITE_EXIT_MSG = 49,  // the quit question
  SPRITE_HARD4 = 56,     // the master strength, right of the three; 57 chosen
  SPRITE_HARD4_CHOSEN = 57,
  SPRITE_STATUS = 58,       // the plaque that says whose turn it is
  SPRITE_LABEL_FIRST = 59,  // who moves first against the computer
  SPRITE_FIRST1 = 60,       // 60, 61 the person, the computer; 62, 63 chosen
  SPRITE_FIRST1_CHOSEN = 62,
  SPRITE_COUNT = 64,
};

// What the first frame (the board screen with its status plaque, the
// panel's face) may show; the other pictures are drawn on a worker thread
// meanwhile.
constexpr bool SpriteOnFirstFrame(int sprite) {
  return sprite <= SPRITE_EXIT_LIGHT || sprite == SPRITE_STONES || sprite == SPRITE_STONES_MASK ||
         sprite == SPRITE_MESSAGE || sprite == SPRITE_STATUS;
}

// Size of the off-screen picture each paint composes.
constexpr int FRAME_WIDTH = 650;
constexpr int FRAME_HEIGHT = 517;
// The help picture shows through this window, right and bottom edges excluded.
constexpr RECT HELP_VIEW = {74, 145, 574, 425};
// The help picture scrolls from offset 0 to this, then starts again.
constexpr int HELP_SCROLL_MAX = 2220;
// The stone palette: pictures in two rows of eight cells.
constexpr int PALETTE_PITCH_X = 36;
constexpr int PALETTE_PITCH_Y = 35;
constexpr int STONE_SIZE = 25;
// The heart of the mark on each stone of a winning line.
constexpr COLORREF WIN_MARK_COLOUR = RGB(230, 20, 20);
// How far the mark reaches from the point's centre, down and right.
constexpr int WIN_MARK_REACH = 4;

// Placed as ui/pictures.h says.
extern std::array<Sprite, SPRITE_COUNT> spriteTable;

// The sprite's rectangle, right and bottom edges excluded.
RECT SpriteRect(int index);

// Makes the memory bitmap of every sprite and draws its picture into it:
// those of the first frame before it returns, the others on a worker
// thread that painting waits for when it first needs one of them.
void LoadSprites(HWND window);
// Waits until every sprite holds its picture.
void FinishLoadingSprites();
// The sprite's memory device context, once its picture is drawn.
HDC SpriteDc(int index);
// Copies the whole sprite to its place.
void BlitSprite(HDC target, int index);
// True when the cursor, read now, lies on the sprite's rectangle.
bool IsCursorOver(int index);
// The hover picture while the cursor is over the normal one's place.
void DrawHoverSprite(HDC target, int normal, int hover);
// A masked picture at (x, y): the mask's black part of the picture, from
// column sourceX of both.
void BlitMasked(HDC target, int x, int y, int width, int height, int picture, int mask, int sourceX);
// The stones of the board, leaving out the last one in its hidden blink
// phase; the last one carries a dot in both phases.
void DrawStones(HDC target);
// The dot's colour on a stone picture: white on dark stones, near-black on
// light ones, so that it shows on any of the sixteen.
COLORREF LastMoveDotColour(int picture);
// Frames player 1's palette picture (40) or player 2's (38).
void DrawSelectionFrame(HDC target, int frame);
// The help picture seen through its window from the given row on.
void DrawHelpText(HDC target, int index, int scroll);
// Paints the current screen into the target in one transfer.
void PaintWindow(HDC target);
// Invalidates the sprite's place when the cursor has come onto it or left it.
void TrackHover(HWND window, int index);
// Mouse-move entry: tracks the buttons of the current screen.
void UpdateHover(HWND window);
