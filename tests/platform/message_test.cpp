// The message queue: what comes first, sends across threads, timers, quit.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "fixture.h"
#include "layer.h"

namespace {

constexpr UINT MSG_A = WM_USER + 1;
constexpr UINT MSG_B = WM_USER + 2;
constexpr UINT MSG_BACK = WM_USER + 3;

using testsupport::PumpPending;
using testsupport::PumpUntil;

// Waits, without running the queue, until another thread has done its part.
bool WaitFor(const std::function<bool()> &ready) {
  for (int i = 0; i < 30000 && !ready(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ready();
}

using layer::PendingSends;

TEST(NoWindow, EveryCallFailsHarmlessly) {
  HWND bogus = reinterpret_cast<HWND>(0x1234);
  for (HWND w : {HWND(nullptr), bogus}) {
    SCOPED_TRACE(w ? "unknown handle" : "null handle");
    EXPECT_FALSE(InvalidateRect(w, nullptr, TRUE));
    EXPECT_FALSE(ValidateRect(w, nullptr));
    EXPECT_FALSE(UpdateWindow(w));
    EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 0u);
    EXPECT_FALSE(KillTimer(w, 1));
    EXPECT_EQ(SendMessageA(w, MSG_A, 0, 0), 0);
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_FALSE(MoveWindow(w, 0, 0, 10, 10, TRUE));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));
    RECT r;
    EXPECT_FALSE(GetWindowRect(w, &r));
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(w, &ps), nullptr);
    char text[8];
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
  }
  EXPECT_FALSE(PostMessageA(bogus, MSG_A, 0, 0));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x1234)));
}

class Messages : public LayerTest {};

TEST_F(Messages, CreateRunsInsideCreationAndCanRefuseIt) {
  bool sawWindow = false;
  handlers[WM_CREATE] = [&](HWND w, WPARAM, LPARAM lp) -> LRESULT {
    auto *cs = reinterpret_cast<CREATESTRUCTA *>(lp);
    sawWindow = IsWindow(w) && cs->cx == 120 && cs->cy == 90;
    return 0;
  };
  HWND w = MakeTop(120, 90);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(sawWindow);
  ASSERT_EQ(Of(WM_NCCREATE).size(), 1u);
  EXPECT_EQ(received[0].message, UINT(WM_NCCREATE));
  EXPECT_EQ(received[1].message, UINT(WM_CREATE));

  handlers[WM_CREATE] = [](HWND, WPARAM, LPARAM) -> LRESULT { return -1; };
  received.clear();
  EXPECT_EQ(MakeTop(), nullptr);
  EXPECT_EQ(Of(WM_DESTROY).size(), 1u);  // the refused window is destroyed
  DestroyWindow(w);
}

TEST_F(Messages, SendOnOwnThreadRunsAtOnceAheadOfPosted) {
  HWND w = MakeTop();
  PumpPending();
  received.clear();
  EXPECT_TRUE(PostMessageA(w, MSG_A, 1, 0));
  handlers[MSG_B] = [](HWND, WPARAM wp, LPARAM) -> LRESULT { return LRESULT(wp * 2); };
  EXPECT_EQ(SendMessageA(w, MSG_B, 21, 0), 42);
  ASSERT_EQ(received.size(), 1u);  // the post waits for the loop
  PumpPending();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].message, MSG_A);
  DestroyWindow(w);
}

TEST_F(Messages, PostedMessagesKeepTheirOrderAndQuitComesLast) {
  HWND w = MakeTop();
  PumpPending();
  received.clear();
  for (int i = 0; i < 5; i++) PostMessageA(w, MSG_A, WPARAM(i), 0);
  PostQuitMessage(7);
  PostMessageA(w, MSG_B, 0, 0);  // posted after the quit request, still handled before it
  MSG m;
  std::vector<UINT> got;
  while (GetMessageA(&m, nullptr, 0, 0)) {
    got.push_back(m.message == MSG_A ? UINT(m.wParam) : m.message);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(got, (std::vector<UINT>{0, 1, 2, 3, 4, MSG_B}));
  DestroyWindow(w);
}

TEST_F(Messages, SentFromAnotherThreadIsHandledBeforeWhatWasPosted) {
  HWND w = MakeTop();
  PumpPending();
  std::vector<UINT> order;
  handlers[MSG_A] = [&](HWND, WPARAM, LPARAM) -> LRESULT {
    order.push_back(MSG_A);
    return 0;
  };
  handlers[MSG_B] = [&](HWND, WPARAM, LPARAM) -> LRESULT {
    order.push_back(MSG_B);
    return 99;
  };
  PostMessageA(w, MSG_A, 0, 0);
  std::atomic<LRESULT> result{0};
  std::thread sender([&] { result = SendMessageA(w, MSG_B, 0, 0); });
  // The post and the send are both queued before this thread looks.
  ASSERT_TRUE(WaitFor([] { return PendingSends() == 1; }));
  PumpUntil([&] { return order.size() == 2; });
  sender.join();
  EXPECT_EQ(order, (std::vector<UINT>{MSG_B, MSG_A}));
  EXPECT_EQ(result.load(), 99);
  DestroyWindow(w);
}

// Several threads send to the UI window at once, whose handler sends on to
// another window of its own: every call is answered, with its own result.
TEST_F(Messages, CrossThreadSendsUnderLoadAreAllAnswered) {
  HWND ui = MakeTop();
  HWND other = MakeTop(10, 10, WS_POPUP);
  PumpPending();
  constexpr int THREADS = 4, SENDS = 300;
  handlers[MSG_A] = [other](HWND, WPARAM wp, LPARAM) -> LRESULT {
    return SendMessageA(other, MSG_BACK, wp, 0) + 1;
  };
  handlers[MSG_BACK] = [](HWND, WPARAM wp, LPARAM) -> LRESULT { return LRESULT(wp * 10); };
  std::atomic<int> done{0};
  std::atomic<long> total{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < SENDS; i++) total += SendMessageA(ui, MSG_A, WPARAM(t * 1000 + i), 0);
      done++;
    });
  bool finished = PumpUntil([&] { return done == THREADS; }, 60000);
  for (auto &th : threads) th.join();
  ASSERT_TRUE(finished);
  long expected = 0;
  for (int t = 0; t < THREADS; t++)
    for (int i = 0; i < SENDS; i++) expected += (t * 1000 + i) * 10 + 1;
  EXPECT_EQ(total.load(), expected);
  DestroyWindow(other);
  DestroyWindow(ui);
}

// A worker reports its result by posting; the UI thread wakes for it.
TEST_F(Messages, PostedFromAnotherThreadArrivesInOrder) {
  HWND w = MakeTop();
  PumpPending();
  std::vector<WPARAM> got;
  handlers[MSG_A] = [&](HWND, WPARAM wp, LPARAM) -> LRESULT {
    got.push_back(wp);
    return 0;
  };
  std::thread worker([w] {
    for (WPARAM i = 0; i < 3; i++) PostMessageA(w, MSG_A, i, 0);
  });
  worker.join();
  MSG m;
  while (got.size() < 3 && GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
  EXPECT_EQ(got, (std::vector<WPARAM>{0, 1, 2}));
  DestroyWindow(w);
}

// A send to a window that is gone by the time the UI thread gets to it
// answers 0.
TEST_F(Messages, SendToAWindowDestroyedMeanwhileAnswersZero) {
  HWND w = MakeTop();
  PumpPending();
  handlers[MSG_A] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 5; };
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessageA(w, MSG_A, 0, 0); });
  ASSERT_TRUE(WaitFor([] { return PendingSends() == 1; }));
  DestroyWindow(w);
  PumpUntil([&] { return result != -1; });
  sender.join();
  EXPECT_EQ(result.load(), 0);
}

// A reader thread that sends to the main window while the program closes:
// the window goes and no message loop runs after it. Its send, and any
// sent later, are answered 0 at once, as on Windows; a sender left waiting
// would also hang the process's exit.
TEST_F(Messages, SendsToAGoneWindowNeedNoMessageLoop) {
  HWND w = MakeTop();
  PumpPending();
  handlers[MSG_A] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 5; };
  // Shared, so that a sender left waiting (the fault) can be abandoned.
  auto pending = std::make_shared<std::atomic<LRESULT>>(-1),
       late = std::make_shared<std::atomic<LRESULT>>(-1);
  std::thread([w, pending] { *pending = SendMessageA(w, MSG_A, 0, 0); }).detach();
  ASSERT_TRUE(WaitFor([] { return PendingSends() == 1; }));
  DestroyWindow(w);
  ASSERT_TRUE(WaitFor([&] { return *pending != -1; })) << "the waiting send was never answered";
  EXPECT_EQ(pending->load(), 0);
  std::thread([w, late] { *late = SendMessageA(w, MSG_A, 0, 0); }).detach();
  ASSERT_TRUE(WaitFor([&] { return *late != -1; })) << "a send to the gone window waits";
  EXPECT_EQ(late->load(), 0);
  EXPECT_EQ(PendingSends(), 0u);
}

TEST_F(Messages, TimerFiresAfterItsPeriodAndRestartsWhenSetAgain) {
  testsupport::UseManualClock(true);
  HWND w = MakeTop();
  PumpPending();
  received.clear();
  auto timers = [&] { return Of(WM_TIMER, w).size(); };
  ASSERT_EQ(SetTimer(w, 3, 100, nullptr), 3u);
  testsupport::AdvanceClock(60);
  PumpPending();
  EXPECT_EQ(timers(), 0u);
  SetTimer(w, 3, 100, nullptr);  // restarts: due 100 ms from now, not 40
  testsupport::AdvanceClock(60);
  PumpPending();
  EXPECT_EQ(timers(), 0u);
  testsupport::AdvanceClock(40);
  PumpPending();
  ASSERT_EQ(timers(), 1u);
  EXPECT_EQ(Of(WM_TIMER, w)[0].wParam, 3u);

  SetTimer(w, 3, 300, nullptr);  // a new period
  testsupport::AdvanceClock(200);
  PumpPending();
  EXPECT_EQ(timers(), 1u);
  testsupport::AdvanceClock(100);
  PumpPending();
  EXPECT_EQ(timers(), 2u);

  testsupport::AdvanceClock(3000);  // ten periods late: it fires once
  PumpPending();
  EXPECT_EQ(timers(), 3u);

  EXPECT_TRUE(KillTimer(w, 3));
  EXPECT_FALSE(KillTimer(w, 3));
  testsupport::AdvanceClock(5000);
  PumpPending();
  EXPECT_EQ(timers(), 3u);
  DestroyWindow(w);
}

TEST_F(Messages, TimersComeAfterPostedMessages) {
  testsupport::UseManualClock(true);
  HWND w = MakeTop();
  PumpPending();
  received.clear();
  SetTimer(w, 1, 10, nullptr);
  testsupport::AdvanceClock(20);
  PostMessageA(w, MSG_A, 0, 0);
  MSG m;
  ASSERT_TRUE(testsupport::TakeMessage(&m));
  EXPECT_EQ(m.message, MSG_A);
  ASSERT_TRUE(testsupport::TakeMessage(&m));
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  EXPECT_FALSE(testsupport::TakeMessage(&m));
  DestroyWindow(w);
}

TEST_F(Messages, RealTimerEventuallyFires) {
  HWND w = MakeTop();
  SetTimer(w, 9, 20, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !Of(WM_TIMER, w).empty(); }, 5000));
  DestroyWindow(w);
}

TEST_F(Messages, SubclassingAndCallWindowProc) {
  HWND w = MakeTop();
  static WNDPROC original;
  static int seen;
  seen = 0;
  original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == MSG_A) seen++;
        return CallWindowProcA(original, h, m, wp, lp);
      })));
  ASSERT_NE(original, nullptr);
  handlers[MSG_A] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 5; };
  EXPECT_EQ(SendMessageA(w, MSG_A, 0, 0), 5);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Of(MSG_A).size(), 1u);  // the original procedure ran too
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  SendMessageA(w, MSG_A, 0, 0);
  EXPECT_EQ(seen, 1);
  DestroyWindow(w);
}

TEST_F(Messages, DestroyTellsTheWindowThenItsChildren) {
  HWND top = MakeTop();
  HWND a = MakeChild(top, 0, 0, 10, 10);
  HWND b = MakeChild(a, 0, 0, 5, 5);
  received.clear();
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<HWND> destroyed, finished;
  for (auto &r : received) {
    if (r.message == WM_DESTROY) destroyed.push_back(r.window);
    if (r.message == WM_NCDESTROY) finished.push_back(r.window);
  }
  EXPECT_EQ(destroyed, (std::vector<HWND>{top, a, b}));
  EXPECT_EQ(finished, (std::vector<HWND>{b, a, top}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(Messages, CloseDestroysByDefault) {
  HWND w = MakeTop();
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace

namespace {

#ifndef NDEBUG
// Debug builds stop loudly, naming the function, instead of guessing.
TEST(DebugChecks, UnsupportedFlagsAndMessagesStopWithTheFunctionsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_DEATH(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, 0x00330008 /* NOTSRCCOPY */), "BitBlt");
  EXPECT_DEATH(GetStockObject(6 /* BLACK_PEN */), "GetStockObject");
  EXPECT_DEATH(
      {
        HWND w = MakeTop();
        DefWindowProcA(w, 0x0112 /* WM_SYSCOMMAND */, 0xF010, 0);
      },
      "DefWindowProcA");
  DeleteDC(dc);
}
#endif

}  // namespace
