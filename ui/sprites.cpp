// Sprites and the painting of the main window.
#include "ui/sprites.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "image/png_batch.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/pictures.h"
#include "ui/play.h"
#include "ui/quit.h"
#include "ui/status.h"

static_assert(SPRITE_COUNT == PICTURE_COUNT, "a sprite for every picture");

namespace {

constexpr bool SameName(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The enumerators name pictures by their place in PICTURES: each is checked
// against the picture's name, so that neither list can move alone.
constexpr bool Names(int sprite, const char *name) { return SameName(PICTURES[sprite].name, name); }
static_assert(
    Names(SPRITE_MAIN, "Main") && Names(SPRITE_CLOSE_RED, "ButtonCloseRed") &&
        Names(SPRITE_CLOSE_GREEN, "ButtonCloseGreen") && Names(SPRITE_QIPAN, "QiPan") &&
        Names(SPRITE_START_DARK, "ButtonStartDark") && Names(SPRITE_OPTION_DARK, "ButtonOptionDark") &&
        Names(SPRITE_HELP_DARK, "ButtonHelpDark") && Names(SPRITE_EXIT_DARK, "ButtonCloseDark") &&
        Names(SPRITE_START_LIGHT, "ButtonStartLight") && Names(SPRITE_OPTION_LIGHT, "ButtonOptionLight") &&
        Names(SPRITE_HELP_LIGHT, "ButtonHelpLight") && Names(SPRITE_EXIT_LIGHT, "ButtonCloseLight") &&
        Names(SPRITE_OPTION_CAPTION, "OptionCaption") && Names(SPRITE_RETURN_LIGHT, "ReturnLight") &&
        Names(SPRITE_RETURN_DARK, "ReturnDark") && Names(SPRITE_LABEL_MODE, "Modal") &&
        Names(SPRITE_LABEL_HARD, "Hard") && Names(SPRITE_LABEL_NET, "Net") &&
        Names(SPRITE_LABEL_STONE, "QiZi") && Names(SPRITE_MODE1, "Modal1") &&
        Names(SPRITE_MODE1 + 1, "Modal2") && Names(SPRITE_MODE1 + 2, "Modal3") &&
        Names(SPRITE_MODE1_CHOSEN, "Modal11") && Names(SPRITE_MODE1_CHOSEN + 1, "Modal22") &&
        Names(SPRITE_MODE1_CHOSEN + 2, "Modal33") && Names(SPRITE_HARD1, "Hard1") &&
        Names(SPRITE_HARD1 + 1, "Hard2") && Names(SPRITE_HARD1 + 2, "Hard3") &&
        Names(SPRITE_HARD1_CHOSEN, "Hard11") && Names(SPRITE_HARD1_CHOSEN + 1, "Hard22") &&
        Names(SPRITE_HARD1_CHOSEN + 2, "Hard33") && Names(SPRITE_NET1, "Net1") &&
        Names(SPRITE_NET1 + 1, "Net2") && Names(SPRITE_NET1 + 2, "Net3") &&
        Names(SPRITE_NET1_CHOSEN, "Net11") && Names(SPRITE_NET1_CHOSEN + 1, "Net22") &&
        Names(SPRITE_NET1_CHOSEN + 2, "Net33") && Names(SPRITE_PALETTE, "OptionButton") &&
        Names(SPRITE_SELECT_GREEN, "SelectGreen") && Names(SPRITE_SELECT_GREEN + 1, "SelectGreenMask") &&
        Names(SPRITE_SELECT_RED, "SelectRed") && Names(SPRITE_SELECT_RED + 1, "SelectRedMask") &&
        Names(SPRITE_STONES, "QiZiPlay") && Names(SPRITE_STONES_MASK, "QiZiPlayMask") &&
        Names(SPRITE_MESSAGE, "Message") && Names(SPRITE_STOP_DARK, "ButtonStopDark") &&
        Names(SPRITE_STOP_LIGHT, "ButtonStopLight") && Names(SPRITE_HELP_TEXT, "JieShao") &&
        Names(SPRITE_HELP_CAPTION, "Help") && Names(SPRITE_EXIT_MSG, "ExitMsg") &&
        Names(SPRITE_HARD4, "Hard4") && Names(SPRITE_HARD4_CHOSEN, "Hard44") &&
        Names(SPRITE_STATUS, "ZhuangTai") && Names(SPRITE_LABEL_FIRST, "XianShou") &&
        Names(SPRITE_FIRST1, "XianShou1") && Names(SPRITE_FIRST1 + 1, "XianShou2") &&
        Names(SPRITE_FIRST1_CHOSEN, "XianShou11") && Names(SPRITE_FIRST1_CHOSEN + 1, "XianShou22"),
    "a sprite enumerator names another picture than PICTURES holds at its "
    "index");

PngTarget pictureTargets[SPRITE_COUNT];
bool picturesPending = false;

// Waits for the worker the first time a picture it draws is wanted.
void Need(int sprite) {
  if (picturesPending && !SpriteOnFirstFrame(sprite)) FinishLoadingSprites();
}

template <std::size_t... I>
constexpr std::array<Sprite, SPRITE_COUNT> PlaceSprites(std::index_sequence<I...>) {
  return {
      {Sprite{PICTURES[I].x, PICTURES[I].y, PICTURES[I].width, PICTURES[I].height, nullptr, nullptr, 0}...}};
}

}  // namespace

std::array<Sprite, SPRITE_COUNT> spriteTable = PlaceSprites(std::make_index_sequence<SPRITE_COUNT>());

RECT SpriteRect(int index) {
  const Sprite &s = spriteTable[index];
  return RECT{s.x, s.y, s.x + s.width, s.y + s.height};
}

void LoadSprites(HWND window) {
  FinishLoadingSprites();
  HDC screenDc = GetDC(window);
  for (int i = 0; i < SPRITE_COUNT; ++i) {
    Sprite &s = spriteTable[i];
    s.dc = CreateCompatibleDC(screenDc);
    s.bitmap = CreateCompatibleBitmap(screenDc, s.width, s.height);
    SelectObject(s.dc, s.bitmap);
    pictureTargets[i] = PngTarget{s.dc, PICTURES[i].name, !SpriteOnFirstFrame(i), s.width * s.height};
  }
  ReleaseDC(window, screenDc);
  // A picture that cannot be decoded is reported by the decoder; the
  // sprite then keeps whatever its bitmap holds.
  picturesPending = true;
  LoadPngBatch(pictureTargets, SPRITE_COUNT);
}

void FinishLoadingSprites() {
  FinishPngBatch();
  picturesPending = false;
}

HDC SpriteDc(int index) {
  Need(index);
  return spriteTable[index].dc;
}

void BlitSprite(HDC target, int index) {
  Need(index);
  const Sprite &s = spriteTable[index];
  BitBlt(target, s.x, s.y, s.width, s.height, s.dc, 0, 0, SRCCOPY);
}

bool IsCursorOver(int index) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(mainWindow, &p);
  RECT r = SpriteRect(index);
  return PtInRect(&r, p) != FALSE;
}

void DrawHoverSprite(HDC target, int normal, int hover) {
  BlitSprite(target, IsCursorOver(normal) ? hover : normal);
}

// A masked picture: the mask whitens the opaque area (destination OR NOT
// mask), the picture is then ANDed into it; white stays transparent.
void BlitMasked(HDC target, int x, int y, int width, int height, int picture, int mask, int sourceX) {
  Need(picture);
  Need(mask);
  BitBlt(target, x, y, width, height, spriteTable[mask].dc, sourceX, 0, MERGEPAINT);
  BitBlt(target, x, y, width, height, spriteTable[picture].dc, sourceX, 0, SRCAND);
}

// A white square with a red heart on each stone of the winning line: one
// of the two shows on a stone of any colour.
static void DrawWinningLine(HDC target) {
  if (!finishedGame.kept || finishedGame.lineLength < 5) return;
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH red = CreateSolidBrush(WIN_MARK_COLOUR);
  for (int i = 0; i < finishedGame.lineLength; ++i) {
    int cx = CellCentreX(finishedGame.line[i][0]), cy = CellCentreY(finishedGame.line[i][1]);
    RECT outer{cx - WIN_MARK_REACH, cy - WIN_MARK_REACH, cx + WIN_MARK_REACH + 1, cy + WIN_MARK_REACH + 1},
        inner{cx - 2, cy - 2, cx + 3, cy + 3};
    FillRect(target, &outer, white);
    FillRect(target, &inner, red);
  }
  DeleteObject(white);
  DeleteObject(red);
}

COLORREF LastMoveDotColour(int picture) {
  // Yellow, orchid and white stones are pale in the middle, ringed or not;
  // the other five colours are dark there.
  int colour = (picture - 1) % 8;
  bool pale = picture >= 1 && picture <= PIECE_PICTURES && (colour == 1 || colour == 5 || colour == 7);
  return pale ? RGB(24, 24, 24) : RGB(255, 255, 255);
}

// A small round dot in the middle of the last stone's point: it stays while
// the stone blinks, so the last move is never an empty-looking point. On
// the bare point it is ringed in the other colour, so that it is not taken
// for one of the board's own dots.
static void DrawLastMoveDot(HDC target, int x, int y, int picture, bool bare) {
  COLORREF dot = LastMoveDotColour(picture);
  int cx = CellCentreX(x), cy = CellCentreY(y);
  if (bare) {
    HBRUSH ring = CreateSolidBrush(dot == RGB(255, 255, 255) ? RGB(24, 24, 24) : RGB(255, 255, 255));
    RECT across{cx - 3, cy - 2, cx + 4, cy + 3}, down{cx - 2, cy - 3, cx + 3, cy + 4};
    FillRect(target, &across, ring);
    FillRect(target, &down, ring);
    DeleteObject(ring);
  }
  HBRUSH brush = CreateSolidBrush(dot);
  RECT across{cx - 2, cy - 1, cx + 3, cy + 2}, down{cx - 1, cy - 2, cx + 2, cy + 3};
  FillRect(target, &across, brush);
  FillRect(target, &down, brush);
  DeleteObject(brush);
}

// The stones whose pictures meet r: a small repaint needs only its own.
static void DrawStonesMeeting(HDC target, const RECT &r) {
  // After an end the ended position stays until the next game's first stone.
  const BYTE *stones = ShowingFinishedPosition() ? finishedGame.board : board;
  for (int x = 0; x < BOARD_SIZE; ++x) {
    int left = CellLeft(x) + STONE_INSET;
    if (left >= r.right || left + STONE_SIZE <= r.left) continue;
    for (int y = 0; y < BOARD_SIZE; ++y) {
      int top = CellTop(y) + STONE_INSET;
      if (top >= r.bottom || top + STONE_SIZE <= r.top) continue;
      int v = stones[y * BOARD_SIZE + x];
      if (v == 0) continue;
      if (lastStoneShown == 0 && x == lastMoveX && y == lastMoveY) continue;
      int picture = v == 1 ? piece1 : piece2;
      BlitMasked(target, left, top, STONE_SIZE, STONE_SIZE, SPRITE_STONES, SPRITE_STONES_MASK,
                 (picture - 1) * STONE_SIZE);
    }
  }
}

// What is drawn over the stones: the last move's dot, the winning line.
static void DrawStoneMarks(HDC target) {
  // The finished position's last stone is one of its five, marked below.
  bool finished = ShowingFinishedPosition();
  if (!finished && OnBoard(lastMoveX, lastMoveY)) {
    int v = board[lastMoveY * BOARD_SIZE + lastMoveX];
    if (v != 0) DrawLastMoveDot(target, lastMoveX, lastMoveY, v == 1 ? piece1 : piece2, lastStoneShown == 0);
  }
  DrawWinningLine(target);
}

void DrawStones(HDC target) {
  DrawStonesMeeting(target, RECT{0, 0, FRAME_WIDTH, FRAME_HEIGHT});
  DrawStoneMarks(target);
}

void DrawSelectionFrame(HDC target, int frame) {
  int picture = frame == SPRITE_SELECT_RED ? piece1 : piece2;
  const Sprite &palette = spriteTable[SPRITE_PALETTE];
  int left = palette.x + 14 + 5 + ((picture - 1) % 8) * PALETTE_PITCH_X;
  int top = palette.y + 9 + ((picture - 1) / 8) * PALETTE_PITCH_Y;
  const Sprite &f = spriteTable[frame];
  BlitMasked(target, left, top, f.width, f.height, frame, frame + 1, 0);
}

// The clip window replaces the clip selected into the frame, so the help
// text is drawn last (the paint's own area still limits what is shown).
void DrawHelpText(HDC target, int index, int scroll) {
  Need(index);
  const Sprite &s = spriteTable[index];
  HRGN clip = CreateRectRgn(HELP_VIEW.left, HELP_VIEW.top, HELP_VIEW.right, HELP_VIEW.bottom);
  SelectClipRgn(target, clip);
  DeleteObject(clip);
  // Near the end of the scroll the window reaches past the picture's last
  // row; nothing is copied from there, so the background shows, as it does
  // through the blank rows just before.
  int rows = 280;
  if (scroll + rows > s.height) rows = s.height - scroll;
  if (rows > 0) BitBlt(target, s.x, s.y, 500, rows, s.dc, 0, scroll, SRCAND);
  SelectClipRgn(target, nullptr);
}

namespace {

RECT Meet(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.left < r.right && r.top < r.bottom ? r : RECT{0, 0, 0, 0};
}

// The part of a sprite inside r.
void BlitSpritePart(HDC target, int index, const RECT &r) {
  RECT part = Meet(SpriteRect(index), r);
  if (part.right == part.left) return;
  Need(index);
  const Sprite &s = spriteTable[index];
  BitBlt(target, part.left, part.top, part.right - part.left, part.bottom - part.top, s.dc, part.left - s.x,
         part.top - s.y, SRCCOPY);
}

// The four buttons of the board screen stand one under the other, and the
// Stop button takes the Start button's place.
constexpr bool Below(int upper, int lower) {
  return PICTURES[upper].x == PICTURES[lower].x && PICTURES[upper].width == PICTURES[lower].width &&
         PICTURES[upper].y + PICTURES[upper].height == PICTURES[lower].y;
}
constexpr bool SamePlace(int a, int b) {
  return PICTURES[a].x == PICTURES[b].x && PICTURES[a].y == PICTURES[b].y &&
         PICTURES[a].width == PICTURES[b].width && PICTURES[a].height == PICTURES[b].height;
}
static_assert(Below(SPRITE_START_DARK, SPRITE_OPTION_DARK) && Below(SPRITE_OPTION_DARK, SPRITE_HELP_DARK) &&
                  Below(SPRITE_HELP_DARK, SPRITE_EXIT_DARK) && SamePlace(SPRITE_START_DARK, SPRITE_STOP_DARK),
              "the buttons in one column");

// The background of the board screen: the main picture less what the
// pictures copied whole over it cover (the board, the column of buttons,
// and the status plaque that PaintStatus draws next), which would be
// written twice. Worked out once.
const std::vector<RECT> &BoardScreenBackground() {
  static const std::vector<RECT> pieces = [] {
    const RECT top = SpriteRect(SPRITE_START_DARK), bottom = SpriteRect(SPRITE_EXIT_DARK);
    const RECT covered[3] = {SpriteRect(SPRITE_QIPAN), RECT{top.left, top.top, bottom.right, bottom.bottom},
                             SpriteRect(SPRITE_STATUS)};
    std::vector<RECT> out{SpriteRect(SPRITE_MAIN)};
    for (const RECT &c : covered) {
      std::vector<RECT> next;
      for (const RECT &r : out) {
        RECT i = Meet(r, c);
        if (i.right == i.left) {
          next.push_back(r);
          continue;
        }
        const RECT parts[4] = {{r.left, r.top, r.right, i.top},
                               {r.left, i.top, i.left, i.bottom},
                               {i.right, i.top, r.right, i.bottom},
                               {r.left, i.bottom, r.right, r.bottom}};
        for (const RECT &p : parts)
          if (p.left < p.right && p.top < p.bottom) next.push_back(p);
      }
      out.swap(next);
    }
    // Top to bottom, so the frame is written in the order it lies in memory.
    std::sort(out.begin(), out.end(),
              [](const RECT &a, const RECT &b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
    return out;
  }();
  return pieces;
}

// The board screen up to its stones, only what meets the paint's area: a
// small repaint (the blink of a stone, a button) makes a few transfers
// instead of all of them.
void ComposeBoardScreen(HDC frame, const RECT &area) {
  for (const RECT &piece : BoardScreenBackground()) BlitSpritePart(frame, SPRITE_MAIN, Meet(piece, area));
  BlitSpritePart(frame, IsCursorOver(SPRITE_CLOSE_RED) ? SPRITE_CLOSE_GREEN : SPRITE_CLOSE_RED, area);
  const bool stop = gameMode == MODE_NETWORK && netConnected;
  const int normal[4] = {stop ? SPRITE_STOP_DARK : SPRITE_START_DARK, SPRITE_OPTION_DARK, SPRITE_HELP_DARK,
                         SPRITE_EXIT_DARK};
  const int lit[4] = {stop ? SPRITE_STOP_LIGHT : SPRITE_START_LIGHT, SPRITE_OPTION_LIGHT, SPRITE_HELP_LIGHT,
                      SPRITE_EXIT_LIGHT};
  for (int i = 0; i < 4; ++i) BlitSpritePart(frame, IsCursorOver(normal[i]) ? lit[i] : normal[i], area);
  BlitSpritePart(frame, SPRITE_QIPAN, area);
  DrawStonesMeeting(frame, area);
  DrawStoneMarks(frame);
}

void ComposeOptionsScreen(HDC frame) {
  PaintStatus(frame);
  BlitSprite(frame, SPRITE_OPTION_CAPTION);
  DrawHoverSprite(frame, SPRITE_RETURN_DARK, SPRITE_RETURN_LIGHT);
  BlitSprite(frame, SPRITE_LABEL_MODE);
  BlitSprite(frame, SPRITE_LABEL_STONE);
  for (int m = 0; m < 3; ++m) BlitSprite(frame, (gameMode == m ? SPRITE_MODE1_CHOSEN : SPRITE_MODE1) + m);
  if (gameMode == MODE_COMPUTER) {
    BlitSprite(frame, SPRITE_LABEL_HARD);
    for (int d = 0; d < 3; ++d) BlitSprite(frame, (difficulty == d ? SPRITE_HARD1_CHOSEN : SPRITE_HARD1) + d);
    BlitSprite(frame, difficulty == DIFFICULTY_MASTER ? SPRITE_HARD4_CHOSEN : SPRITE_HARD4);
    BlitSprite(frame, SPRITE_LABEL_FIRST);
    bool computerFirst = game.computerMovesFirst;
    BlitSprite(frame, computerFirst ? SPRITE_FIRST1 : SPRITE_FIRST1_CHOSEN);
    BlitSprite(frame, computerFirst ? SPRITE_FIRST1_CHOSEN + 1 : SPRITE_FIRST1 + 1);
  }
  if (gameMode == MODE_NETWORK) {
    BlitSprite(frame, SPRITE_LABEL_NET);
    for (int r = 0; r < 3; ++r) BlitSprite(frame, (netRole == r ? SPRITE_NET1_CHOSEN : SPRITE_NET1) + r);
  }
  BlitSprite(frame, SPRITE_PALETTE);
  DrawSelectionFrame(frame, SPRITE_SELECT_RED);
  DrawSelectionFrame(frame, SPRITE_SELECT_GREEN);
}

void ComposeHelpScreen(HDC frame) {
  PaintStatus(frame);
  DrawHoverSprite(frame, SPRITE_RETURN_DARK, SPRITE_RETURN_LIGHT);
  BlitSprite(frame, SPRITE_HELP_CAPTION);
  DrawHelpText(frame, SPRITE_HELP_TEXT, helpScroll);
}

}  // namespace

void PaintWindow(HDC target) {
  // Only what the target may show is composed: a paint's update area, or
  // all of it for the window's own device context.
  RECT area;
  if (GetClipBox(target, &area) == NULLREGION) return;
  // Composed in a buffer and shown whole, so that nothing half drawn is
  // seen. The buffer spans the window from (0, 0), so that it takes the
  // window's coordinates whoever provides it. Where the target itself
  // reaches the screen only when the paint ends, the buffer is the target
  // and the frame is composed where it is shown, with no copy.
  static const bool buffering = SUCCEEDED(BufferedPaintInit());
  RECT all{0, 0, FRAME_WIDTH, FRAME_HEIGHT};
  HDC frame = nullptr;
  HPAINTBUFFER buffer =
      buffering ? BeginBufferedPaint(target, &all, BPBF_COMPATIBLEBITMAP, nullptr, &frame) : nullptr;
  if (!buffer) frame = target;  // no buffer: drawn in place
  if (frame != target) {
    HRGN clip = CreateRectRgn(area.left, area.top, area.right, area.bottom);
    SelectClipRgn(frame, clip);
    DeleteObject(clip);
  }

  if (screen == SCREEN_BOARD) {
    ComposeBoardScreen(frame, area);
    PaintStatus(frame);
    DrawQuitQuestion(frame);
  } else {
    BlitSprite(frame, SPRITE_MAIN);
    DrawHoverSprite(frame, SPRITE_CLOSE_RED, SPRITE_CLOSE_GREEN);
    if (screen == SCREEN_OPTIONS) ComposeOptionsScreen(frame);
    if (screen == SCREEN_HELP) ComposeHelpScreen(frame);
  }
  if (buffer) EndBufferedPaint(buffer, TRUE);
}

void TrackHover(HWND window, int index) {
  Sprite &s = spriteTable[index];
  bool over = IsCursorOver(index);
  if (over != (s.hover != 0)) {
    RECT r = SpriteRect(index);
    InvalidateRect(window, &r, FALSE);
    s.hover = over ? 1 : 0;
  }
}

void UpdateHover(HWND window) {
  if (screen == SCREEN_BOARD) {
    TrackHover(window, SPRITE_CLOSE_RED);
    TrackHover(window, SPRITE_START_DARK);
    TrackHover(window, SPRITE_OPTION_DARK);
    TrackHover(window, SPRITE_HELP_DARK);
    TrackHover(window, SPRITE_EXIT_DARK);
  } else {
    TrackHover(window, SPRITE_RETURN_DARK);
  }
}
