// The game the window shows, played: presses on the board and take-backs
// turned into changes of the game, the computer's answers, and each change
// turned into what the player sees and hears (the repainted squares, the
// blink, the click, the end in the panel).
#pragma once

#include "platform.h"

// Board geometry in client coordinates of the main window: point (x, y) owns
// the 28 x 28 square at (29 + 28x, 63 + 28y), and its stone's picture sits
// 2 pixels into that square.
constexpr int BOARD_ORIGIN_X = 29;
constexpr int BOARD_ORIGIN_Y = 63;
constexpr int CELL_PITCH = 28;
constexpr int STONE_INSET = 2;
constexpr int CellLeft(int x) { return BOARD_ORIGIN_X + CELL_PITCH * x; }
constexpr int CellTop(int y) { return BOARD_ORIGIN_Y + CELL_PITCH * y; }
constexpr int CellCentreX(int x) { return CellLeft(x) + CELL_PITCH / 2; }
constexpr int CellCentreY(int y) { return CellTop(y) + CELL_PITCH / 2; }

// Empties the board and starts a game with player 1 to move; in network
// mode also starts or joins a network game.
void NewGame();
// Puts the stone of the player to move on the empty point (x, y) and passes
// the turn. It does not test for the end of the game.
void PlaceStone(int x, int y);
// Takes the last recorded move back and passes the turn back. Does nothing
// when no move is recorded.
void TakeBackMove();
// True when the game has just ended with five in a row or a full board; the
// end message then goes to the panel.
bool CheckGameOver();
// Marks the square of point (x, y) for repainting.
void InvalidateCell(int x, int y);
// A left press at client coordinates (px, py) on the board picture.
void OnBoardClick(int px, int py);
// A take-back asked for with the right button or Ctrl+Z; with nothing to
// take back, nothing happens.
void RequestUndo();
// The Start command outside a running network game, and a press on the
// board of a game that has ended: a new game, the last one's end no longer
// shown.
void StartNextGame();
// WM_MASTER_MOVE: places the master's answer, if it is still wanted.
void OnMasterAnswer(WPARAM serial, LPARAM cell);

// What the player sees of a change the network game made to the game.
void ShowPlacedStone(int x, int y);
void ShowTakenBack(int x, int y);
// A game that ended inside a history received whole (playedHere false) is
// shown but not recorded: nobody played it here, and recording every one a
// peer sends would let it fill the disk.
void ShowGameEnd(bool playedHere);
void ShowNewGame();
