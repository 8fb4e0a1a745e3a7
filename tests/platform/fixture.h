// Shared helpers for the platform tests: a window class whose procedure
// records what it receives and lets a test hook any message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform.h"
#include "test_support.h"

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every window of class "TestWindow" logs its messages here, and a handler
// set for a message answers it instead of DefWindowProc.
extern std::vector<Received> received;
extern std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> handlers;

HWND MakeTop(int width = 200, int height = 150, DWORD style = WS_POPUPWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
             int x = 10, int y = 10);
HWND MakeChild(HWND parent, int x, int y, int width, int height, DWORD style = WS_CHILD | WS_VISIBLE);
// The messages of one kind that a window got, in order.
std::vector<Received> Of(UINT message, HWND window = nullptr);
// The point of a mouse message (GET_X_LPARAM and GET_Y_LPARAM).
inline int ClientX(LPARAM lp) { return static_cast<short>(LOWORD(lp)); }
inline int ClientY(LPARAM lp) { return static_cast<short>(HIWORD(lp)); }
// Fills the client area through a window DC.
void FillClient(HWND window, COLORREF colour);

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
