// A line of text in the window's own style (the buttons' dark teal with
// pale text), for what the pictures cannot say: the replay's move counter,
// the status plaque's lines, a note on the options screen, the quit
// question's buttons; and the grey
// hint of the empty address box. A label takes no input: keys typed while it
// has the focus go to the main window, and a click gives the focus back.
#pragma once

#include "platform.h"

enum LabelId {
  LABEL_REPLAY_COUNTER = 0,
  LABEL_STONE_NOTE = 1,
  LABEL_QUIT_YES = 2,
  LABEL_QUIT_NO = 3,
  LABEL_ADDRESS_HINT = 4,  // grey on white: the empty address box's hint
  LABEL_STATUS_MODE = 5,   // the status plaque's three lines
  LABEL_STATUS_WHO = 6,
  LABEL_STATUS_MOVE = 7,
  LABEL_COUNT
};
constexpr COLORREF HINT_TEXT = RGB(150, 150, 150);
// A label pressed and released with the left button sends the main window
// WM_COMMAND with this plus its id, as a button would.
constexpr WPARAM CMD_LABEL_FIRST = 100;

// Shows label `id` on the main window with the text, made where given if it
// is not shown yet; the same text again changes nothing.
void ShowLabel(int id, RECT where, const char *text);
// The label's window while it is shown, else null.
HWND LabelWindow(int id);
void HideLabel(int id);
// WM_CTLCOLORSTATIC of the main window: the brush for a label, 0 for any
// other control.
LRESULT OnLabelColour(HDC dc, HWND control);
