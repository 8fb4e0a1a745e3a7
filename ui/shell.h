// The application shell: the main window, its class and procedure, and the
// order in which the process starts and ends.
#pragma once

#include "platform.h"

// Registers the main window's class "GMKW".
void RegisterMainClass(HINSTANCE instance);
// Creates, shows and updates the main window; false when it cannot be made.
bool CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers, creates, then runs the message loop until the quit message.
int RunGame(HINSTANCE instance, int showCommand);
