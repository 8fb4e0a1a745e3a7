// The platform demonstration: shared between the window code and its
// self-test, which drives it through the Linux layer's test support.
#pragma once

#include "platform.h"

namespace demo {

extern HWND mainWindow;
extern HWND panel;
extern HWND display;
extern HWND input;
extern int clicks;

constexpr int WIDTH = 650;
constexpr int HEIGHT = 517;
constexpr int TITLE_HEIGHT = 31;
constexpr RECT CLOSE_BOX = {621, 6, 641, 26};
constexpr RECT PANEL_RECT = {25, 330, 457, 480};  // in the client area

// Runs the checks of --self-test against the open windows (Linux only);
// saves what the window shows to savePath when it is not null.
bool SelfTest(const char *savePath);

}  // namespace demo
