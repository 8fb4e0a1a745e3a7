/*
 * Creates plain test windows whose shared procedure logs each message and then lets a hook in
 * `handlers` answer it, with DefWindowProcA as the fallback. Tests set hooks, act, then query the
 * log through Of. Log and hooks are global, so LayerTest empties them around each test.
 */
#include "fixture.h"

#include <thread>

std::vector<Received> received;
std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> handlers;

namespace {

// Set during static initialisation, so it names the thread that starts the program.
const std::thread::id testThread = std::this_thread::get_id();

LRESULT CALLBACK TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the test's own thread records: windows that helper threads make
  // run this procedure on those threads, and the record is not shared.
  if (std::this_thread::get_id() == testThread) received.push_back(Received{window, message, wParam, lParam});
  // Helper threads read this map too, without a lock, so set hooks before their windows get
  // messages.
  auto it = handlers.find(message);
  if (it != handlers.end()) return it->second(window, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  // Set before registering, so a failure is not retried; ASSERT_NE leaves only this function, and
  // the caller still tries to create its window.
  done = true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TestProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "TestWindow";
  ASSERT_NE(RegisterClassExA(&wc), 0);
}

}  // namespace

HWND MakeTop(int width, int height, DWORD style, int x, int y) {
  RegisterOnce();
  return CreateWindowExA(0, "TestWindow", "test", style, x, y, width, height, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

HWND MakeChild(HWND parent, int x, int y, int width, int height, DWORD style) {
  RegisterOnce();
  return CreateWindowExA(0, "TestWindow", "", style, x, y, width, height, parent, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// A null window matches every window.
std::vector<Received> Of(UINT message, HWND window) {
  std::vector<Received> out;
  for (const Received &r : received)
    if (r.message == message && (!window || r.window == window)) out.push_back(r);
  return out;
}

void FillClient(HWND window, COLORREF colour) {
  HDC dc = GetDC(window);
  RECT r;
  GetClientRect(window, &r);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(window, dc);
}

void LayerTest::SetUp() {
  received.clear();
  handlers.clear();
  testsupport::ClearQuit();
}

void LayerTest::TearDown() {
  // Hooks may capture a test's locals by reference, so none may outlive it.
  handlers.clear();
  testsupport::UseManualClock(false);
}
