// Invalidation and painting: when WM_PAINT comes, what BeginPaint may
// touch, and UpdateWindow's immediate paint.
#include "fixture.h"

namespace {

// Checks how invalid areas turn into paint messages, and what a paint may then draw. Tests pull
// messages singly with TakeMessage or drain them with PumpPending, then look at the message log
// through Of, at rectangles saved by a handler, or at captured pixels. A lambda stored in handlers
// replaces the default treatment of WM_PAINT. Showing a window makes it invalid, so the tests that
// count or compare later paints pump first and often clear the log.
constexpr UINT MSG_A = WM_USER + 1;
using testsupport::Capture;
using testsupport::Image;
using testsupport::PumpPending;

class Painting : public LayerTest {};

TEST_F(Painting, PaintOnlyForAnInvalidWindowAndOnlyWhenTheQueueIsEmpty) {
  HWND a = MakeTop(100, 100, WS_POPUP | WS_VISIBLE, 0, 0);
  HWND b = MakeTop(100, 100, WS_POPUP | WS_VISIBLE, 200, 0);
  PumpPending();
  MSG m;
  EXPECT_FALSE(testsupport::TakeMessage(&m)) << "nothing is invalid after the first paint";

  RECT r{10, 10, 20, 20};
  InvalidateRect(a, &r, FALSE);
  // Posted after the invalidation yet expected first: WM_PAINT is made up only when no posted
  // message is waiting.
  PostMessageA(b, MSG_A, 0, 0);
  ASSERT_TRUE(testsupport::TakeMessage(&m));
  EXPECT_EQ(m.message, MSG_A);
  DispatchMessageA(&m);
  ASSERT_TRUE(testsupport::TakeMessage(&m));
  EXPECT_EQ(m.message, UINT(WM_PAINT));
  EXPECT_EQ(m.hwnd, a);
  DispatchMessageA(&m);  // DefWindowProc validates
  EXPECT_FALSE(testsupport::TakeMessage(&m));
  EXPECT_TRUE(Of(WM_PAINT, b).size() == 1) << "b painted once, when it was shown";
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(Painting, UnhandledPaintKeepsComingUntilValidated) {
  HWND w = MakeTop(50, 50, WS_POPUP | WS_VISIBLE);
  // Returning without BeginPaint leaves the window invalid, so each TakeMessage yields WM_PAINT
  // again. The loop has to be counted, as the queue would not run dry by itself.
  handlers[WM_PAINT] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; };  // no BeginPaint
  MSG m;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(testsupport::TakeMessage(&m));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    DispatchMessageA(&m);
  }
  ValidateRect(w, nullptr);
  EXPECT_FALSE(testsupport::TakeMessage(&m));
  DestroyWindow(w);
}

TEST_F(Painting, BeginPaintIsClippedToTheInvalidRegion) {
  HWND w = MakeTop(60, 40, WS_POPUP | WS_VISIBLE);
  PumpPending();
  FillClient(w, RGB(255, 0, 0));
  RECT paint{};
  handlers[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Copied out because ps is gone by the time the checks run.
    paint = ps.rcPaint;
    // Covers the whole client area on purpose, so only the clipping can keep red pixels red.
    RECT all{0, 0, 60, 40};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    EndPaint(h, &ps);
    return 0;
  };
  // The rectangles do not touch, so rcPaint is their bounding box: left min(10, 30) = 10, top
  // min(5, 20) = 5, right max(20, 35) = 35, bottom max(15, 30) = 30. A pixel such as (25, 10) is
  // in that box but in neither rectangle, and must stay red.
  RECT one{10, 5, 20, 15}, two{30, 20, 35, 30};
  InvalidateRect(w, &one, FALSE);
  InvalidateRect(w, &two, FALSE);
  PumpPending();
  EXPECT_EQ(paint.left, 10);
  EXPECT_EQ(paint.top, 5);
  EXPECT_EQ(paint.right, 35);
  EXPECT_EQ(paint.bottom, 30);
  Image img;
  ASSERT_TRUE(Capture(w, &img));
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 60; x++) {
      POINT p{x, y};
      // PtInRect leaves out the right and bottom edges: (19, 14) is blue, (20, 14) red.
      bool inside = PtInRect(&one, p) || PtInRect(&two, p);
      ASSERT_EQ(img.At(x, y), inside ? RGB(0, 0, 255) : RGB(255, 0, 0)) << x << "," << y;
    }
  DestroyWindow(w);
}

TEST_F(Painting, EraseIsAskedOnlyWhenTheInvalidationAskedForIt) {
  HWND w = MakeTop(50, 50, WS_POPUP | WS_VISIBLE);
  PumpPending();
  received.clear();
  InvalidateRect(w, nullptr, FALSE);
  PumpPending();
  EXPECT_EQ(Of(WM_ERASEBKGND).size(), 0u);
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
  InvalidateRect(w, nullptr, TRUE);
  PumpPending();
  // The log was not cleared again, but the first invalidation left this count at zero, so the one
  // erase belongs to the second.
  EXPECT_EQ(Of(WM_ERASEBKGND).size(), 1u);
  DestroyWindow(w);
}

TEST_F(Painting, UpdateWindowPaintsBeforeItReturns) {
  HWND w = MakeTop(50, 50, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND child = MakeChild(w, 5, 5, 10, 10);
  PumpPending();
  received.clear();
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(Of(WM_PAINT).size(), 0u) << "nothing invalid, nothing painted";
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  EXPECT_EQ(Of(WM_PAINT, w).size(), 1u);
  EXPECT_EQ(Of(WM_PAINT, child).size(), 0u) << "the parent clips its children";
  // Only the child is invalid now, so its paint shows that UpdateWindow goes down the tree even
  // when the window it is given needs nothing.
  InvalidateRect(child, nullptr, FALSE);
  UpdateWindow(w);
  EXPECT_EQ(Of(WM_PAINT, child).size(), 1u) << "children are updated with their parent";
  MSG m;
  EXPECT_FALSE(testsupport::TakeMessage(&m));
  DestroyWindow(w);
}

TEST_F(Painting, HiddenWindowsAreNotPaintedAndShowingInvalidatesThem) {
  HWND w = MakeTop(50, 50, WS_POPUP);
  PumpPending();
  InvalidateRect(w, nullptr, FALSE);
  PumpPending();
  EXPECT_EQ(Of(WM_PAINT).size(), 0u);
  ShowWindow(w, SW_SHOW);
  PumpPending();
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
  DestroyWindow(w);
}

TEST_F(Painting, MovingAChildInvalidatesWhatItUncovered) {
  HWND top = MakeTop(100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND child = MakeChild(top, 10, 10, 20, 20);
  PumpPending();
  received.clear();
  RECT exposed{};
  handlers[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    // The handler serves both windows, and the child's own paint must not overwrite the parent's
    // rectangle.
    if (h == top) exposed = ps.rcPaint;
    EndPaint(h, &ps);
    return 0;
  };
  // The child moves from rows 10 to 30 down to rows 15 to 35. The parent is left with the strip of
  // rows 10 to 15, columns 10 to 30.
  MoveWindow(child, 10, 15, 20, 20, TRUE);
  PumpPending();
  EXPECT_EQ(Of(WM_PAINT, child).size(), 1u);
  EXPECT_EQ(exposed.top, 10);
  EXPECT_EQ(exposed.bottom, 15);
  EXPECT_EQ(exposed.left, 10);
  EXPECT_EQ(exposed.right, 30);
  DestroyWindow(top);
}

}  // namespace

namespace {

TEST_F(Painting, ChildrenOfAWindowShownLaterArePaintedWithIt) {
  // The panel of the game: a visible child created before its parent shows.
  HWND top = MakeTop(100, 100, WS_POPUPWINDOW | WS_CLIPCHILDREN, 0, 0);
  HWND child = MakeChild(top, 10, 10, 20, 20);
  PumpPending();
  EXPECT_TRUE(Of(WM_PAINT, child).empty());
  ShowWindow(top, SW_SHOWNORMAL);
  // No pump follows, so both paints must have happened by the time this returns.
  UpdateWindow(top);
  EXPECT_EQ(Of(WM_PAINT, top).size(), 1u);
  EXPECT_EQ(Of(WM_PAINT, child).size(), 1u);
  DestroyWindow(top);
}

}  // namespace
