// What the layer does not do stops the program, naming the call, in every
// build type: an unsupported flag or message, and any window work off the
// one UI thread.
#include <thread>

#include "fixture.h"

namespace {

DWORD WINAPI Nothing(LPVOID) { return 0; }

class Loud : public LayerTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LayerTest::SetUp();
  }
};

TEST_F(Loud, UnsupportedCallsStopTheProgramNamingTheFunction) {
  EXPECT_DEATH(CreateThread(nullptr, 0, Nothing, nullptr, 0x4 /* CREATE_SUSPENDED */, nullptr),
               "CreateThread: unsupported flags 0x4");
  EXPECT_DEATH(DefWindowProcA(MakeTop(), 0x0112 /* WM_SYSCOMMAND */, 0, 0),
               "DefWindowProcA: unsupported message 0x112");
  EXPECT_DEATH(ShowWindow(MakeTop(), 3 /* SW_MAXIMIZE */), "ShowWindow: unsupported show command 0x3");
}

TEST_F(Loud, WindowWorkOffTheUiThreadStopsTheProgram) {
  EXPECT_DEATH(
      {
        MakeTop();
        std::thread([] { MakeTop(); }).join();
      },
      "CreateWindowExA: unsupported window made off the UI thread");
  EXPECT_DEATH(
      {
        HWND w = MakeTop();
        std::thread([w] { ShowWindow(w, SW_HIDE); }).join();
      },
      "unsupported call off the UI thread");
}

// The flag the relay's threads are made with is taken.
TEST_F(Loud, CreateThreadTakesAStackReservation) {
  HANDLE t = CreateThread(nullptr, 256 * 1024, Nothing, nullptr, 0x00010000, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  CloseHandle(t);
}

}  // namespace
