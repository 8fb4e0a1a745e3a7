// The message queue of each thread, sent and posted messages, timers,
// invalidation and painting.
//
// GetMessage takes, in this order: messages sent from other threads (handled
// on the spot, never returned), posted messages, input, the quit request,
// WM_PAINT for a window whose update region is not empty, WM_TIMER for a due
// timer. So WM_PAINT and WM_TIMER come only when nothing else is queued.
//
// SendMessage to a window of another thread queues the call and blocks; while
// it waits the sender keeps handling calls sent to it, so two threads that
// send to each other cannot deadlock.
#include <time.h>

#include <algorithm>
#include <unordered_map>

#include "layer.h"

namespace layer {

bool gManualClock = false;
uint64_t gManualNow = 0;

namespace {

std::unordered_map<DWORD, ThreadQueue *> &Queues() {
  static auto *queues = new std::unordered_map<DWORD, ThreadQueue *>;
  return *queues;
}

// Ends with its thread: callers still waiting on a send to it are released
// with 0, as Windows does when the receiving thread exits. The queue itself
// stays, marked dead, only while a window (a child under another thread's
// parent) still points at it; otherwise it goes, so that threads which only
// send to the UI (one network reader per game) leave nothing behind.
struct QueueHolder {
  ThreadQueue *queue = nullptr;
  ~QueueHolder() {
    if (!queue) return;
    // Windows end with the thread that made them; no procedure of theirs
    // runs any more (at process exit the program is already gone). The
    // video thread's SDL windows are left to the process's end: that thread
    // usually ends in exit(), where SDL must not run (on a lost display it
    // would wait for ever on the dead connection).
    for (Window *w : TopLevelWindows(queue)) {
      if (queue == VideoQueue()) w->sdl = nullptr;
      DiscardWindow(w);
    }
    std::lock_guard<std::recursive_mutex> guard(gLock);
    queue->dead = true;
    for (SentMessage *sm : queue->sent) {
      sm->done = true;
      sm->sender->wake.notify_all();
    }
    queue->sent.clear();
    Queues().erase(queue->threadId);
    if (queue != VideoQueue() && !AnyWindowOwnedBy(queue)) delete queue;
    queue = nullptr;
  }
};
thread_local QueueHolder holder;

// Runs the calls that other threads have sent to this one.
bool HandleSentMessages(ThreadQueue *q) {
  bool any = false;
  for (;;) {
    SentMessage *sm;
    {
      std::lock_guard<std::recursive_mutex> guard(gLock);
      if (q->sent.empty()) return any;
      sm = q->sent.front();
      q->sent.pop_front();
    }
    any = true;
    Window *w = FindWindow(sm->window);
    LRESULT result = w ? CallProc(w, sm->window, sm->message, sm->wParam, sm->lParam) : 0;
    std::lock_guard<std::recursive_mutex> guard(gLock);
    sm->result = result;
    sm->done = true;
    sm->sender->wake.notify_all();
  }
}

void CollectWindows(Window *w, std::vector<Window *> *out) {
  out->push_back(w);
  for (HWND c : w->children)
    if (Window *child = FindWindow(c)) CollectWindows(child, out);
}

// The windows of this thread, parents before their children.
std::vector<Window *> ThreadWindows(ThreadQueue *q) {
  std::vector<Window *> all;
  for (Window *top : TopLevelWindows(q)) CollectWindows(top, &all);
  return all;
}

bool FindPaint(ThreadQueue *q, MSG *msg) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  for (Window *w : ThreadWindows(q)) {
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

bool FindTimer(ThreadQueue *q, MSG *msg, bool remove, uint64_t *nextDue) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  uint64_t now = NowMs();
  Window *bestWindow = nullptr;
  Timer *best = nullptr;
  for (Window *w : ThreadWindows(q))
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

void StampMessage(ThreadQueue *q, MSG *msg) {
  if (msg->message != WM_TIMER) msg->time = static_cast<DWORD>(NowMs());
  if (msg->message == WM_PAINT || msg->message == WM_TIMER || msg->message == WM_QUIT) msg->pt = gCursor;
  q->lastMessagePos = MAKELONG(msg->pt.x, msg->pt.y);
  q->lastMessageTime = static_cast<LONG>(msg->time);
}


}  // namespace

uint64_t NowMs() {
  if (gManualClock) return gManualNow;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

ThreadQueue *CurrentQueue() {
  if (holder.queue) return holder.queue;
  auto *q = new ThreadQueue;
  q->threadId = GetCurrentThreadId();
  std::lock_guard<std::recursive_mutex> guard(gLock);
  Queues()[q->threadId] = q;
  holder.queue = q;
  return q;
}

void WakeQueue(ThreadQueue *q) {
  q->wake.notify_all();
  if (q->isVideoThread) WakeVideoThread();
}

void PostInput(ThreadQueue *q, const MSG &msg) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  q->input.push_back(msg);
  WakeQueue(q);
}

bool NextMessage(MSG *msg, bool remove, bool wait) {
  ThreadQueue *q = CurrentQueue();
  for (;;) {
    HandleSentMessages(q);
    if (q->isVideoThread) PumpEvents(0);
    {
      std::unique_lock<std::recursive_mutex> lock(gLock);
      if (!q->posted.empty()) {
        *msg = q->posted.front();
        if (remove) q->posted.pop_front();
        StampMessage(q, msg);
        return true;
      }
    }
    for (;;) {
      MSG in;
      {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        if (q->input.empty()) break;
        in = q->input.front();
        if (remove) q->input.pop_front();
      }
      if (ResolveInput(q, &in, remove)) {
        *msg = in;
        StampMessage(q, msg);
        return true;
      }
      if (!remove) {  // a message for no window: drop it and look again
        std::lock_guard<std::recursive_mutex> guard(gLock);
        if (!q->input.empty()) q->input.pop_front();
      }
    }
    {
      std::lock_guard<std::recursive_mutex> guard(gLock);
      if (q->quit) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(q->quitCode);
        if (remove) q->quit = false;
        StampMessage(q, msg);
        return true;
      }
    }
    if (FindPaint(q, msg)) {
      StampMessage(q, msg);
      return true;
    }
    uint64_t nextDue = UINT64_MAX;
    if (FindTimer(q, msg, remove, &nextDue)) {
      StampMessage(q, msg);
      return true;
    }
    PresentAll();
    if (!wait) return false;

    uint64_t now = NowMs();
    int timeout = -1;
    if (nextDue != UINT64_MAX && !gManualClock) timeout = int(std::min<uint64_t>(nextDue - std::min(nextDue, now), 1000000));
    if (q->isVideoThread && VideoStarted()) {
      PumpEvents(timeout < 0 ? 1000 : timeout);
    } else {
      std::unique_lock<std::recursive_mutex> lock(gLock);
      auto ready = [q] { return !q->sent.empty() || !q->posted.empty() || !q->input.empty() || q->quit; };
      if (timeout < 0)
        q->wake.wait_for(lock, std::chrono::milliseconds(1000), ready);
      else
        q->wake.wait_for(lock, std::chrono::milliseconds(timeout), ready);
    }
  }
}

void InvalidateRegion(Window *w, const Region &r, bool erase, Children children) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  if (!IsVisibleChain(w)) return;
  Region area = r.Intersect(ClientRectOf(w));
  if (!area.Empty()) {
    w->update = w->update.Union(area);
    if (erase) w->erasePending = true;
    WakeQueue(w->owner);
  }
  if (children == Children::NONE || (children == Children::UNLESS_CLIPPED && (w->style & WS_CLIPCHILDREN))) return;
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
  bool invalid;
  {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (w->ncDirty && IsVisibleChain(w)) DrawBorder(w);
    invalid = IsVisibleChain(w) && !w->update.Empty();
  }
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

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  if (window || first || last) LAYER_UNSUPPORTED("filter", first | last);
  if (remove & ~UINT(PM_REMOVE)) LAYER_UNSUPPORTED("flags", remove);
  return NextMessage(msg, (remove & PM_REMOVE) != 0, false);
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
      if (msg->wParam >= 'A' && msg->wParam <= 'Z' && (GetKeyState(VK_CONTROL) & 0x8000))
        ch = int(msg->wParam - 'A' + 1);
      break;
  }
  if (!ch) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(gLock);
  ThreadQueue *q = CurrentQueue();
  MSG c = *msg;
  c.message = WM_CHAR;
  c.wParam = static_cast<WPARAM>(ch);
  q->posted.push_front(c);
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG *msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  Window *w = FindWindow(msg->hwnd);
  if (!w || w->owner != CurrentQueue()) return 0;
  return CallProc(w, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  ThreadQueue *q;
  if (!window) {
    q = CurrentQueue();
  } else {
    Window *w = FindWindow(window);
    if (!w || w->owner->dead) {
      SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
      return FALSE;
    }
    q = w->owner;
  }
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.pt = gCursor;
  q->posted.push_back(m);
  WakeQueue(q);
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  auto it = Queues().find(threadId);
  if (it == Queues().end()) return FALSE;
  MSG m{};
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.pt = gCursor;
  it->second->posted.push_back(m);
  WakeQueue(it->second);
  return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::recursive_mutex> lock(gLock);
  Window *w = FindWindow(window);
  if (!w) return 0;
  ThreadQueue *self = CurrentQueue();
  if (w->owner == self) {
    lock.unlock();
    return CallProc(w, window, message, wParam, lParam);
  }
  if (w->owner->dead) return 0;
  SentMessage sm;
  sm.window = window;
  sm.message = message;
  sm.wParam = wParam;
  sm.lParam = lParam;
  sm.sender = self;
  w->owner->sent.push_back(&sm);
  WakeQueue(w->owner);
  while (!sm.done) {
    if (!self->sent.empty()) {
      lock.unlock();
      HandleSentMessages(self);
      lock.lock();
      continue;
    }
    self->wake.wait(lock);
  }
  return sm.result;
}

VOID WINAPI PostQuitMessage(int exitCode) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  ThreadQueue *q = CurrentQueue();
  q->quit = true;
  q->quitCode = exitCode;
}

DWORD WINAPI GetMessagePos(void) { return CurrentQueue()->lastMessagePos; }
LONG WINAPI GetMessageTime(void) { return CurrentQueue()->lastMessageTime; }

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  Window *w = FindWindow(window);
  if (!w || w->owner != CurrentQueue()) return 0;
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
  std::lock_guard<std::recursive_mutex> guard(gLock);
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  auto it = std::find_if(w->timers.begin(), w->timers.end(), [id](const Timer &t) { return t.id == id; });
  if (it == w->timers.end()) return FALSE;
  w->timers.erase(it);
  return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT *rect, BOOL erase) {
  std::lock_guard<std::recursive_mutex> guard(gLock);  // other threads may call it
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  InvalidateRegion(w, Region(rect ? *rect : ClientRectOf(w)), erase != FALSE, Children::UNLESS_CLIPPED);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT *rect) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  if (rect)
    w->update = w->update.Subtract(*rect);
  else
    w->update.Clear();
  if (w->update.Empty()) w->erasePending = false;
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  Window *w = FindWindow(window);
  if (!w) return FALSE;
  if (rect) *rect = w->update.Bounds();
  return !w->update.Empty();
}

BOOL WINAPI UpdateWindow(HWND window) {
  Window *w = FindWindow(window);
  if (!w || w->owner != CurrentQueue()) return FALSE;
  PaintNow(w, true);
  // What was painted reaches the screen now, not when the loop next idles:
  // the panel's slides are loops of UpdateWindow with no message in between.
  if (Window *again = FindWindow(window)) Present(TopLevelOf(again));
  return TRUE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  Window *w = FindWindow(window);
  if (!w || !paint || w->owner != CurrentQueue()) return nullptr;
  *paint = PAINTSTRUCT{};
  Region update;
  bool erase;
  {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (w->ncDirty) DrawBorder(w);
    update = w->update.Intersect(ClientRectOf(w));
    erase = w->erasePending;
    w->update.Clear();
    w->erasePending = false;
  }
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
  std::lock_guard<std::recursive_mutex> guard(gLock);
  return CreateWindowDc(window, Dc::WINDOW, VisibleClientRegion(w));
}

int WINAPI ReleaseDC(HWND, HDC handle) {
  Dc *dc = GetDcObject(handle);
  if (!dc || dc->kind == Dc::MEMORY) return 0;
  if (Window *w = FindWindow(dc->window))
    if (w->owner == CurrentQueue()) Present(TopLevelOf(w));
  UnregisterObject(handle);
  delete dc;
  return 1;
}

HWND WINAPI SetFocus(HWND window) {
  ThreadQueue *q = CurrentQueue();
  HWND old = q->focus;
  if (window) {
    Window *w = FindWindow(window);
    if (!w || w->owner != q) return nullptr;
    if (old == window) return old;
    Window *top = TopLevelOf(w);
    if (q->active != top->handle) SetActiveWindow(top->handle);
  } else if (!old) {
    return nullptr;
  }
  q->focus = window;
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && q->focus == window) SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetFocus(void) { return CurrentQueue()->focus; }

HWND WINAPI SetActiveWindow(HWND window) {
  ThreadQueue *q = CurrentQueue();
  Window *w = FindWindow(window);
  if (!w || w->owner != q) return nullptr;
  w = TopLevelOf(w);
  HWND old = q->active;
  if (old == w->handle) return old;
  q->active = w->handle;
  SendMessageA(w->handle, WM_ACTIVATE, 1 /* WA_ACTIVE */, reinterpret_cast<LPARAM>(old));
  // An activated window takes the focus unless it holds it already.
  Window *f = FindWindow(q->focus);
  while (f && f != w) f = f->IsChild() ? FindWindow(f->parent) : nullptr;
  if (!f && q->active == w->handle) SetFocus(w->handle);
  return old;
}

HWND WINAPI GetActiveWindow(void) { return CurrentQueue()->active; }

BOOL WINAPI SetForegroundWindow(HWND window) { return SetActiveWindow(window) != nullptr || GetActiveWindow() == window; }

HWND WINAPI SetCapture(HWND window) {
  ThreadQueue *q = CurrentQueue();
  Window *w = FindWindow(window);
  if (!w || w->owner != q) return nullptr;
  HWND old = q->capture;
  q->capture = window;
  if (old && old != window) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  ThreadQueue *q = CurrentQueue();
  HWND old = q->capture;
  q->capture = nullptr;
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) { return CurrentQueue()->capture; }
