// The message queue, messages sent from other threads, timers,
// invalidation and painting.
//
// GetMessage takes, in this order: messages sent from other threads (handled
// on the spot, never returned), posted messages, input, the quit request,
// WM_PAINT for a window whose update region is not empty, WM_TIMER for a due
// timer. So WM_PAINT and WM_TIMER come only when nothing else is queued.
//
// Only the UI thread has windows. Other threads may send to one (the call
// is queued, the UI thread woken, and the sender waits until the UI thread
// has run it) or post to one (a worker reporting its result).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

#include "layer.h"

namespace layer {

uint64_t (*gClockOverride)() = nullptr;
Queue gQueue;

namespace {

std::atomic<bool> uiChosen{false};
std::thread::id uiThread;

struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

// Guards what other threads send and post; the UI thread also waits on
// uiWake when it has no video to wait in (a message box on another thread).
// Never destroyed: a thread can still be waiting on them when the process
// ends, and destroying a condition variable with a waiter blocks for ever.
std::mutex &sentLock = *new std::mutex;
std::deque<SentMessage *> sent;
std::deque<MSG> postedFromOthers;  // moved to the queue when the UI thread looks
std::condition_variable &answered = *new std::condition_variable;
std::condition_variable &uiWake = *new std::condition_variable;
std::set<HWND> &liveWindows = *new std::set<HWND>;  // what other threads may send to

void CollectWindows(Window *w, std::vector<Window *> *out) {
  out->push_back(w);
  for (HWND c : w->children)
    if (Window *child = FindWindow(c)) CollectWindows(child, out);
}

// Every window, parents before their children.
std::vector<Window *> AllWindows() {
  std::vector<Window *> all;
  for (Window *top : TopLevelWindows()) CollectWindows(top, &all);
  return all;
}

bool FindPaint(MSG *msg) {
  for (Window *w : AllWindows()) {
    if (!IsVisibleChain(w)) continue;
    if (w->ncDirty) DrawBorder(w);  // the layer's own part: no message for it
    if (w->update.Empty()) continue;
    *msg = MSG{};
    msg->hwnd = w->handle;
    msg->message = WM_PAINT;
    return true;
  }
  return false;
}

bool FindTimer(MSG *msg, bool remove, uint64_t *nextDue) {
  uint64_t now = NowMs();
  Window *bestWindow = nullptr;
  Timer *best = nullptr;
  for (Window *w : AllWindows())
    for (Timer &t : w->timers) {
      if (t.due <= now && (!best || t.due < best->due)) {
        best = &t;
        bestWindow = w;
      }
      *nextDue = std::min(*nextDue, t.due);
    }
  if (!best) return false;
  *msg = MSG{};
  msg->hwnd = bestWindow->handle;
  msg->message = WM_TIMER;
  msg->wParam = best->id;
  msg->lParam = reinterpret_cast<LPARAM>(best->proc);
  msg->time = static_cast<DWORD>(now);
  // A late timer fires once, not once for every period it missed.
  if (remove) best->due = now + best->period;
  return true;
}

void StampMessage(MSG *msg) {
  if (msg->message != WM_TIMER) msg->time = static_cast<DWORD>(NowMs());
  if (msg->message == WM_PAINT || msg->message == WM_TIMER || msg->message == WM_QUIT) msg->pt = gCursor;
  gQueue.lastMessagePos = MAKELONG(msg->pt.x, msg->pt.y);
}

}  // namespace

uint64_t NowMs() {
  if (gClockOverride) return gClockOverride();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

bool OnUiThread() {
  return !uiChosen.load(std::memory_order_acquire) || std::this_thread::get_id() == uiThread;
}

void BecomeUiThread(const char *function) {
  std::lock_guard<std::mutex> guard(sentLock);
  if (!uiChosen.load(std::memory_order_relaxed)) {
    uiThread = std::this_thread::get_id();
    uiChosen.store(true, std::memory_order_release);
  } else if (std::this_thread::get_id() != uiThread) {
    Unsupported(function, "window made off the UI thread", 0);
  }
}

void RequireUiThread(const char *function) {
  if (!OnUiThread()) Unsupported(function, "call off the UI thread", 0);
}

void WakeUiThread() {
  // Taking the lock orders this after a waiter's last look at its
  // condition, so the notice cannot fall between that look and its wait.
  { std::lock_guard<std::mutex> guard(sentLock); }
  uiWake.notify_all();
  WakeVideoThread();
}

void NoteWindowCreated(HWND window) {
  std::lock_guard<std::mutex> guard(sentLock);
  liveWindows.insert(window);
}

void NoteWindowDestroyed(HWND window) {
  {
    std::lock_guard<std::mutex> guard(sentLock);
    liveWindows.erase(window);
    for (auto it = sent.begin(); it != sent.end();) {
      if ((*it)->window != window) {
        ++it;
        continue;
      }
      (*it)->result = 0;
      (*it)->done = true;
      it = sent.erase(it);
    }
  }
  answered.notify_all();
}

size_t PendingSends() {
  std::lock_guard<std::mutex> guard(sentLock);
  return sent.size();
}

bool HandleSentMessages() {
  bool any = false;
  for (;;) {
    SentMessage *sm;
    {
      std::lock_guard<std::mutex> guard(sentLock);
      if (sent.empty()) return any;
      sm = sent.front();
      sent.pop_front();
    }
    any = true;
    Window *w = FindWindow(sm->window);
    LRESULT result = w ? CallProc(w, sm->window, sm->message, sm->wParam, sm->lParam) : 0;
    {
      std::lock_guard<std::mutex> guard(sentLock);
      sm->result = result;
      sm->done = true;
    }
    answered.notify_all();
  }
}

// Waits on the UI thread, without video, until a message is sent or
// timeoutMs has passed (or until done() holds, for a message box).
void WaitForSent(int timeoutMs, const std::function<bool()> &done) {
  std::unique_lock<std::mutex> lock(sentLock);
  uiWake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [&] { return !sent.empty() || !postedFromOthers.empty() || (done && done()); });
}

void PostInput(const MSG &msg) { gQueue.input.push_back(msg); }

bool NextMessage(MSG *msg, bool remove, bool wait) {
  RequireUiThread(__func__);
  Queue &q = gQueue;
  for (;;) {
    HandleSentMessages();
    {
      std::lock_guard<std::mutex> guard(sentLock);
      q.posted.insert(q.posted.end(), postedFromOthers.begin(), postedFromOthers.end());
      postedFromOthers.clear();
    }
    PumpEvents(0);
    if (!q.posted.empty()) {
      *msg = q.posted.front();
      if (remove) q.posted.pop_front();
      StampMessage(msg);
      return true;
    }
    while (!q.input.empty()) {
      MSG in = q.input.front();
      if (remove) q.input.pop_front();
      if (ResolveInput(&in, remove)) {
        *msg = in;
        StampMessage(msg);
        return true;
      }
      // A message for no window: drop it and look again.
      if (!remove && !q.input.empty()) q.input.pop_front();
    }
    if (q.quit) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(q.quitCode);
      if (remove) q.quit = false;
      StampMessage(msg);
      return true;
    }
    if (FindPaint(msg)) {
      StampMessage(msg);
      return true;
    }
    uint64_t nextDue = UINT64_MAX;
    if (FindTimer(msg, remove, &nextDue)) {
      StampMessage(msg);
      return true;
    }
    PresentAll();
    if (!wait) return false;

    uint64_t now = NowMs();
    int timeout = 1000;
    if (nextDue != UINT64_MAX && !gClockOverride)
      timeout = int(std::min<uint64_t>(nextDue - std::min(nextDue, now), 1000));
    if (VideoStarted())
      PumpEvents(timeout);
    else
      WaitForSent(timeout, nullptr);
  }
}

void WaitWhileSending(const std::function<bool()> &done) {
  while (!done()) {
    HandleSentMessages();
    WaitForSent(1000, done);
  }
}

void InvalidateRegion(Window *w, const Region &r, bool erase, Children children) {
  if (!IsVisibleChain(w)) return;
  Region area = r.Intersect(ClientRectOf(w));
  if (!area.Empty()) {
    w->update = w->update.Union(area);
    if (erase) w->erasePending = true;
  }
  if (children == Children::NONE || (children == Children::UNLESS_CLIPPED && (w->style & WS_CLIPCHILDREN)))
    return;
  for (HWND c : w->children) {
    Window *child = FindWindow(c);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    Region part = r;
    POINT co = ClientOriginInFrame(child), po = ClientOriginInFrame(w);
    part.Offset(po.x - co.x, po.y - co.y);
    child->ncDirty = true;  // the parent's painting may cover its border
    InvalidateRegion(child, part, erase, children);
  }
}

void PaintNow(Window *w, bool children) {
  HWND hwnd = w->handle;
  if (w->ncDirty && IsVisibleChain(w)) DrawBorder(w);
  bool invalid = IsVisibleChain(w) && !w->update.Empty();
  if (invalid) SendMessageA(hwnd, WM_PAINT, 0, 0);
  if (!children || !(w = FindWindow(hwnd))) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    if (Window *child = FindWindow(c)) PaintNow(child, true);
}

}  // namespace layer

using namespace layer;

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  if (!msg) return -1;
  if (window || first || last) LAYER_UNSUPPORTED("filter", first | last);
  NextMessage(msg, true, true);
  return msg->message != WM_QUIT;
}

BOOL WINAPI TranslateMessage(const MSG *msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  // Printable characters come from the text input (so that an input method
  // works); the keys below produce none there, so they are made here.
  int ch = 0;
  switch (msg->wParam) {
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_RETURN: ch = 13; break;
    case VK_ESCAPE: ch = 27; break;
    default:
      if (msg->wParam >= 'A' && msg->wParam <= 'Z' && gQueue.syncControl) ch = int(msg->wParam - 'A' + 1);
      break;
  }
  if (!ch) return FALSE;
  MSG c = *msg;
  c.message = WM_CHAR;
  c.wParam = static_cast<WPARAM>(ch);
  gQueue.posted.push_front(c);
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG *msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  Window *w = FindWindow(msg->hwnd);
  if (!w) return 0;
  return CallProc(w, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  if (OnUiThread()) {
    if (window && !FindWindow(window)) {
      SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
      return FALSE;
    }
    m.pt = gCursor;
    gQueue.posted.push_back(m);
    return TRUE;
  }
  // From another thread (a worker reporting its result): the window is
  // looked up when the message is dispatched, on the UI thread.
  if (!window) Unsupported(__func__, "thread message", message);
  {
    std::lock_guard<std::mutex> guard(sentLock);
    postedFromOthers.push_back(m);
  }
  WakeUiThread();
  return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (OnUiThread()) {
    Window *w = FindWindow(window);
    return w ? CallProc(w, window, message, wParam, lParam) : 0;
  }
  // From another thread: the UI thread runs it while it waits for messages.
  SentMessage sm{window, message, wParam, lParam};
  std::unique_lock<std::mutex> lock(sentLock);
  if (!liveWindows.count(window)) return 0;
  sent.push_back(&sm);
  lock.unlock();
  WakeUiThread();
  lock.lock();
  answered.wait(lock, [&] { return sm.done; });
  return sm.result;
}

VOID WINAPI PostQuitMessage(int exitCode) {
  RequireUiThread(__func__);
  gQueue.quit = true;
  gQueue.quitCode = exitCode;
}

DWORD WINAPI GetMessagePos(void) {
  RequireUiThread(__func__);
  return gQueue.lastMessagePos;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  Window *w = FindWindow(window);
  if (!w) return 0;
  elapse = std::max<UINT>(elapse, 10);  // the system's shortest period
  for (Timer &t : w->timers)
    if (t.id == id) {  // a running timer restarts with the new period
      t.period = elapse;
      t.due = NowMs() + elapse;
      t.proc = proc;
      return id ? id : 1;
    }
  w->timers.push_back(Timer{id, elapse, NowMs() + elapse, proc});
  return id ? id : 1;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  auto it = std::find_if(w->timers.begin(), w->timers.end(), [id](const Timer &t) { return t.id == id; });
  if (it == w->timers.end()) return FALSE;
  w->timers.erase(it);
  return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT *rect, BOOL erase) {
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  InvalidateRegion(w, Region(rect ? *rect : ClientRectOf(w)), erase != FALSE, Children::UNLESS_CLIPPED);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT *rect) {
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  if (rect)
    w->update = w->update.Subtract(*rect);
  else
    w->update.Clear();
  if (w->update.Empty()) w->erasePending = false;
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND window) {
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  PaintNow(w, true);
  // What was painted reaches the screen now, not when the loop next idles:
  // the panel's slides are loops of UpdateWindow with no message in between.
  if (Window *again = FindWindow(window)) Present(TopLevelOf(again));
  return TRUE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  Window *w = FindWindow(window);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  if (w->ncDirty) DrawBorder(w);
  Region update = w->update.Intersect(ClientRectOf(w));
  bool erase = w->erasePending;
  w->update.Clear();
  w->erasePending = false;
  HDC dc = CreateWindowDc(window, Dc::PAINT, VisibleClientRegion(w).Intersect(update));
  paint->hdc = dc;
  paint->rcPaint = update.Bounds();
  paint->fErase = erase ? !SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) : FALSE;
  return dc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT *paint) {
  if (!paint) return FALSE;
  ReleaseDC(window, paint->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND window) {
  if (!window) {
    auto *screenDc = new Dc(Dc::SCREEN);
    screenDc->font = SystemFont();
    return static_cast<HDC>(RegisterObject(screenDc));
  }
  Window *w = FindWindow(window);
  if (!w) return nullptr;
  return CreateWindowDc(window, Dc::WINDOW, VisibleClientRegion(w));
}

int WINAPI ReleaseDC(HWND, HDC handle) {
  Dc *dc = GetDcObject(handle);
  if (!dc || dc->kind == Dc::MEMORY) return 0;
  if (Window *w = FindWindow(dc->window)) Present(TopLevelOf(w));
  UnregisterObject(handle);
  delete dc;
  return 1;
}

HWND WINAPI SetFocus(HWND window) {
  Queue &q = gQueue;
  HWND old = q.focus;
  if (window) {
    Window *w = FindWindow(window);
    if (!w) return nullptr;
    if (old == window) return old;
    Window *top = TopLevelOf(w);
    if (q.active != top->handle) SetActiveWindow(top->handle);
  } else if (!old) {
    return nullptr;
  }
  q.focus = window;
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && q.focus == window) SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetFocus(void) {
  RequireUiThread(__func__);
  return gQueue.focus;
}

HWND WINAPI SetActiveWindow(HWND window) {
  Queue &q = gQueue;
  Window *w = FindWindow(window);
  if (!w) return nullptr;
  w = TopLevelOf(w);
  HWND old = q.active;
  if (old == w->handle) return old;
  q.active = w->handle;
  SendMessageA(w->handle, WM_ACTIVATE, 1 /* WA_ACTIVE */, reinterpret_cast<LPARAM>(old));
  // An activated window takes the focus unless it holds it already.
  Window *f = FindWindow(q.focus);
  while (f && f != w) f = f->IsChild() ? FindWindow(f->parent) : nullptr;
  if (!f && q.active == w->handle) SetFocus(w->handle);
  return old;
}

HWND WINAPI SetCapture(HWND window) {
  Window *w = FindWindow(window);
  if (!w) return nullptr;
  HWND old = gQueue.capture;
  gQueue.capture = window;
  if (old && old != window) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  RequireUiThread(__func__);
  HWND old = gQueue.capture;
  gQueue.capture = nullptr;
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}
