// Presses of the mouse buttons on the main window: the close box and the
// title strip, the board, the menu, and the controls of the options and help
// screens, with the host address box of the options screen.
#pragma once

#include "platform.h"

// One press of the left or right button; keyFlags is the message's wParam.
void OnMouseDown(HWND window, WPARAM keyFlags);
// The left button up: Quit acts when its press comes up over it.
void OnMouseUp(HWND window);
// Esc or the Return button: from the options or help screen back to the board.
void LeaveOptionsOrHelp(HWND window);
// The address box's text while it is closed: for guests and watchers
// hostAddress, the game they join; for the host relayAddress, where its game
// is held (empty: on this machine).
char *AddressBoxText();
// Opens the address box with the text of the chosen role. Only when none is open.
void CreateAddressBox();
// Keeps the open box's text for the chosen role.
void KeepAddressBoxText();
// Keeps the box's text and closes the box. Only when one is open.
void CloseAddressBox();
// The grey hint over the address box while it is empty and not being typed
// in: where the host's game is held (may stay empty), or the host to join.
void RefreshAddressHint();
// The hint was clicked: the box is the player's to type in.
void FocusAddressBox();
