// The message panel that slides up from the bottom edge of the board screen
// to show one text: the end of a game, network notices and chat lines, and
// from time to time a notice of the ticker. Its input box sends chat lines
// in network mode.
#pragma once

#include "platform.h"

constexpr int NOTICE_COUNT = 78;
constexpr int NOTICE_SLOT = 300;
// The ticker's notices, one GBK line in each slot.
extern const char noticeTexts[NOTICE_COUNT][NOTICE_SLOT];

// The panel's window class.
ATOM RegisterPanelClass();
// Creates the panel, hidden below the main window's client area.
int CreatePanel(HWND parent);
// Shows a text (or, with null, the text already there). False when the
// board screen is not showing: the text is then dropped.
bool ShowPanel(const char *text);
// Slides the panel away, if it is shown.
bool HidePanel();
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK InputBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The ticker's timer: the next period, and a notice when the panel is free.
void OnTickerTimer();
