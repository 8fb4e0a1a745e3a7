// The master strength in the game: the engine thinks on a worker thread so
// the window stays responsive, and its move comes back to the UI thread as
// a message. Anything that changes the game under it (a new game, a
// take-back, leaving for the options, closing) cancels it first.
#pragma once

#include "platform.h"

// The worker's answer: wParam the number of the search, lParam the cell.
constexpr UINT WM_MASTER_MOVE = 0x0400 + 110;
// The thinking time of one move.
constexpr int MASTER_MILLIS = 1000;

// Starts thinking for player side on a copy of the board; the answer goes
// to window. The board must not be full nor hold a five.
void StartMasterMove(HWND window, const BYTE *board, int side);
// True from the start of a search until its move is placed or it is cancelled.
bool MasterThinking();
// Stops the search and waits for its thread; a move it already sent is
// dropped when it arrives. Nothing is placed. Harmless when idle.
void CancelMasterMove();
// WM_MASTER_MOVE on the UI thread: the cell of the current search's move,
// which its caller places, or -1 for an answer that is out of date.
int OnMasterMove(WPARAM serial, LPARAM cell);
