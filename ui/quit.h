// 退出游戏 (Quit) asks first while a game is under way: at least one stone
// of an unfinished game on the board, or a network game connected. The
// question is the game's own picture, drawn over the board, with 确定 (OK)
// and 取消 (Cancel) under it; Enter and Esc answer it too. An idle board
// closes at once.
#pragma once

#include "platform.h"

// CMD_EXIT: closes the window, or asks.
void OnQuitCommand(HWND window);
bool QuitAsked();
// The answer; yes closes the window.
void AnswerQuit(bool yes);
// A key while the question shows: Enter is yes, Esc is no; every other key
// waits for the answer. True while the question shows.
bool OnQuitKey(WPARAM key);
// Painting: the question over the board, when asked.
void DrawQuitQuestion(HDC frame);
