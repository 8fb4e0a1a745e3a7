/*
 * Defines the single game and the window state shared across the UI; the short names are
 * references into that game, so a write through either is seen by both.
 */
#include "ui/game_state.h"

#include <cstdio>

// Pictures 1 and 9 both reach index 0, so reordering these renames the stones.
const char *const pieceColourNames[8] = {"蓝", "黄", "绿", "红", "紫", "兰", "黑", "白"};

Game game;
int &gameMode = game.gameMode;
Difficulty &difficulty = game.difficulty;
int &currentPlayer = game.currentPlayer;
BYTE (&board)[BOARD_CELLS] = game.board;
BYTE (&history)[HISTORY_CAPACITY][2] = game.history;
int &historyLen = game.historyLen;
int &lastMoveX = game.lastMoveX;
int &lastMoveY = game.lastMoveY;
BYTE &gameOver = game.gameOver;

HWND mainWindow = nullptr;
HINSTANCE appInstance = nullptr;
int screen = SCREEN_BOARD;
int piece1 = 0;
int piece2 = 0;
BYTE lastStoneShown = 0;
HWND addressBox = nullptr;
HWND panelWindow = nullptr;
HWND panelDisplay = nullptr;
HWND panelInput = nullptr;
BYTE panelShown = 0;
WNDPROC inputBoxOldProc = nullptr;
HBRUSH panelBrush = nullptr;
int helpScroll = 0;
BYTE hoverDirty = 0;

void PlayClick() { PlaySoundA("CLICK", appInstance, SND_RESOURCE | SND_ASYNC); }

// The winner's picture must already be 1 to 16: 0 would give index -1 into the names.
void GameEndText(const Game &ended, char *text, size_t size) {
  if (ended.result == RESULT_WIN)
    std::snprintf(text, size, "游戏结束，%s方胜，开始新游戏!!!",
                  PieceColourName(ended.winner == 1 ? piece1 : piece2));
  else
    std::snprintf(text, size, "游戏结束，平局，开始新游戏!!!");
}
