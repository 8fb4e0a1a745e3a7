// Windows: geometry, the border, child regions (drawing and hit-testing),
// children clipped out of their parent, showing and hiding, window text.
#include "fixture.h"

namespace {

using testsupport::Capture;
using testsupport::Image;
using testsupport::PumpPending;

// Creates real windows through the fixture and checks them from three sides: the rectangles the
// API reports, the pixels Capture reads back, and the window that receives a simulated click.
// FillClient paints each window in its own colour, so a pixel tells which window owns that spot.
// Tests pump before filling, so that pending paints are done before the colours go on.
class Windows : public LayerTest {};

TEST_F(Windows, PopupWindowHasAOnePixelBorderAroundItsClientArea) {
  HWND w = MakeTop(650, 517, WS_POPUPWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 30, 40);
  RECT r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 680);
  EXPECT_EQ(r.bottom, 557);
  // The border takes one pixel on each side: 650 - 2 = 648 and 517 - 2 = 515. The client origin is
  // therefore at screen (31, 41).
  ASSERT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r.right, 648);
  EXPECT_EQ(r.bottom, 515);
  POINT p{31, 41};
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  PumpPending();
  FillClient(w, RGB(0, 255, 0));
  Image all;
  // With false the image includes the border, so client pixel (0, 0) is found at (1, 1).
  ASSERT_TRUE(Capture(w, &all, false));
  EXPECT_EQ(all.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(all.At(649, 516), RGB(0, 0, 0));
  EXPECT_EQ(all.At(0, 300), RGB(0, 0, 0));
  EXPECT_EQ(all.At(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(all.At(648, 515), RGB(0, 255, 0));
  DestroyWindow(w);
}

TEST_F(Windows, FullScreenMetricsArePositive) {
  EXPECT_GT(GetSystemMetrics(SM_CXFULLSCREEN), 0);
  EXPECT_GT(GetSystemMetrics(SM_CYFULLSCREEN), 0);
  EXPECT_LE(GetSystemMetrics(SM_CYFULLSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(Windows, ChildRegionClipsItsDrawingAndItsHitTesting) {
  HWND top = MakeTop(200, 150, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0);
  HWND child = MakeChild(top, 20, 30, 100, 50);
  // The window owns the region from here on, so the test must not delete it.
  SetWindowRgn(child, CreateRoundRectRgn(0, 0, 100, 50, 20, 20), TRUE);
  PumpPending();
  FillClient(top, RGB(255, 0, 0));
  FillClient(child, RGB(0, 0, 255));
  Image img;
  ASSERT_TRUE(Capture(top, &img));
  EXPECT_EQ(img.At(20, 30), RGB(255, 0, 0)) << "the child's corner belongs to the parent";
  EXPECT_EQ(img.At(70, 55), RGB(0, 0, 255));
  // This is (10, 0) in the child, where the corner arc of radius 10 meets the top edge.
  EXPECT_EQ(img.At(30, 30), RGB(0, 0, 255)) << "past the corner the top edge is the child's";

  received.clear();
  testsupport::Click(top, 20, 30);
  // Click takes the parent's client coordinates; the child sees 70 - 20 = 50 and 55 - 30 = 25.
  testsupport::Click(top, 70, 55);
  PumpPending();
  auto downs = Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].window, top);
  EXPECT_EQ(downs[1].window, child);
  EXPECT_EQ(ClientX(downs[1].lParam), 50);
  EXPECT_EQ(ClientY(downs[1].lParam), 25);
  DestroyWindow(top);
}

TEST_F(Windows, ParentThatClipsChildrenDoesNotPaintOverThem) {
  for (bool clip : {true, false}) {
    SCOPED_TRACE(clip ? "WS_CLIPCHILDREN" : "no clipping");
    HWND top = MakeTop(100, 100, WS_POPUP | WS_VISIBLE | (clip ? WS_CLIPCHILDREN : 0), 0, 0);
    HWND child = MakeChild(top, 10, 10, 20, 20);
    PumpPending();
    // The child is filled first, so that an unclipped parent fill covers it. In the other order
    // both cases would end up blue.
    FillClient(child, RGB(0, 0, 255));
    FillClient(top, RGB(255, 0, 0));
    Image img;
    Capture(top, &img);
    EXPECT_EQ(img.At(15, 15), clip ? RGB(0, 0, 255) : RGB(255, 0, 0));
    DestroyWindow(top);
  }
}

TEST_F(Windows, HiddenChildDrawsNothingAndGetsNoInput) {
  HWND top = MakeTop(100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0);
  HWND child = MakeChild(top, 10, 10, 20, 20, WS_CHILD);
  PumpPending();
  FillClient(top, RGB(255, 0, 0));
  FillClient(child, RGB(0, 0, 255));
  Image img;
  Capture(top, &img);
  EXPECT_EQ(img.At(15, 15), RGB(255, 0, 0));
  received.clear();
  testsupport::Click(top, 15, 15);
  PumpPending();
  ASSERT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN)[0].window, top);
  EXPECT_FALSE(IsWindowVisible(child));
  // ShowWindow returns whether the window was visible before, not whether the call worked.
  EXPECT_FALSE(ShowWindow(child, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(child, SW_HIDE));
  DestroyWindow(top);
}

TEST_F(Windows, TextRoundTripsThroughTheWindowProcedure) {
  HWND w = MakeTop();
  char buffer[64];
  EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 4);  // "test", from creation
  EXPECT_TRUE(SetWindowTextA(w, "澄川五子棋"));
  EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 10);  // five GBK characters
  EXPECT_STREQ(buffer, "澄川五子棋");
  // Room for four bytes and the null, which is two whole GBK characters.
  EXPECT_EQ(GetWindowTextA(w, buffer, 5), 4);
  // Only SetWindowTextA counts here: the text given at creation does not arrive as WM_SETTEXT.
  EXPECT_EQ(Of(WM_SETTEXT).size(), 1u);
  DestroyWindow(w);
}

TEST_F(Windows, MoveWindowMovesAChildAndItsPixels) {
  HWND top = MakeTop(100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0);
  HWND child = MakeChild(top, 0, 0, 10, 10);
  // Colours by handle, so after the move the parent must repaint the uncovered spot white and the
  // child must appear green in its new place.
  handlers[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(h == top ? RGB(255, 255, 255) : RGB(0, 128, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  };
  PumpPending();
  MoveWindow(child, 50, 60, 10, 10, TRUE);
  PumpPending();
  Image img;
  Capture(top, &img);
  EXPECT_EQ(img.At(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(img.At(55, 65), RGB(0, 128, 0));
  RECT r;
  GetWindowRect(child, &r);
  // The parent sits at the screen origin without a border, so the child's screen and client
  // positions are equal.
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  DestroyWindow(top);
}

}  // namespace
