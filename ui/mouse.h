// Presses of the mouse buttons on the main window: the close box and the
// title strip, the board, the menu, and the controls of the options and help
// screens, with the host address box of the options screen.
#pragma once

#include "platform.h"

// One press of the left or right button; keyFlags is the message's wParam.
void OnMouseDown(HWND window, WPARAM keyFlags);
// Esc or the Return button: from the options or help screen back to the board.
void LeaveOptionsOrHelp(HWND window);
// Opens the host address box with the text of hostAddress. Only when none is open.
void CreateAddressBox();
// Keeps the box's text in hostAddress and closes the box. Only when one is open.
void CloseAddressBox();
