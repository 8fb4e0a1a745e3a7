// One game on the shared board: starting, placing and taking back stones,
// the end of the game, and a press on the board picture turned into a move.
// Every part that changes the board goes through these operations.
#pragma once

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
// Puts the stone of currentPlayer on the empty point (x, y) and passes the
// turn. It does not test for the end of the game.
void PlaceStone(int x, int y);
// Takes the last recorded move back and passes the turn back; flips myTurn.
// Does nothing when no move is recorded.
void TakeBackMove();
// True when the game has just ended with five in a row or a full board; the
// end message then goes to the panel and gameOver is set.
bool CheckGameOver();
// Marks the square of point (x, y) for repainting.
void InvalidateCell(int x, int y);
// A left press at client coordinates (px, py) on the board picture.
void OnBoardClick(int px, int py);
// A take-back asked for with the right button.
void RequestUndo();
