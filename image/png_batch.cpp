// The two threads of start-up's picture loading and the order of their
// reports. Settling a picture (drawn, or its failure reported) is recorded
// under one lock; a failure waits until every lower index has settled.
// Each thread takes its pictures in increasing order, so the lowest index
// not yet settled always belongs to a thread that is not waiting.
#include "image/png_batch.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "image/png_resource.h"

namespace {

std::mutex lock;
std::condition_variable settledChanged;
std::vector<char> settled;
int firstUnsettled = 0;
const PngTarget *batch = nullptr;
std::thread worker;

void Settle(int index, int result) {
  std::unique_lock<std::mutex> guard(lock);
  if (result != PNG_DRAWN) {
    settledChanged.wait(guard, [index] { return firstUnsettled == index; });
    guard.unlock();
    ReportPngFailure(batch[index].name, result);
    guard.lock();
  }
  settled[index] = 1;
  while (firstUnsettled < static_cast<int>(settled.size()) && settled[firstUnsettled]) ++firstUnsettled;
  settledChanged.notify_all();
}

// Which thread draws each picture: the worker takes the later ones and, of
// the first frame's, a run just before the first later one, about half of
// their pixels. Each thread then meets its pictures in increasing order.
std::vector<char> onWorker;

void ShareOut(const PngTarget *targets, int count) {
  onWorker.assign(static_cast<size_t>(count), 0);
  long long firstFrame = 0;
  int firstLater = count;
  for (int i = count - 1; i >= 0; --i) {
    if (targets[i].later) {
      onWorker[i] = 1;
      firstLater = i;
    } else {
      firstFrame += targets[i].pixels;
    }
  }
  long long share = 0;
  for (int i = firstLater - 1; i >= 0 && targets[i].pixels > 0 && share + targets[i].pixels <= firstFrame / 2;
       --i) {
    share += targets[i].pixels;
    onWorker[i] = 1;
  }
}

void DrawAll(int count, bool worker) {
  for (int i = 0; i < count; ++i)
    if (onWorker[i] == worker) Settle(i, DrawPngQuietly(batch[i].target, batch[i].name));
}

}  // namespace

void FinishPngBatch() {
  if (worker.joinable()) worker.join();
}

void LoadPngBatch(const PngTarget *targets, int count) {
  FinishPngBatch();
  static bool finishAtExit = false;
  // A worker still drawing when the process ends would leave its
  // temporary file behind.
  if (!finishAtExit) finishAtExit = std::atexit(FinishPngBatch) == 0;
  batch = targets;
  settled.assign(static_cast<size_t>(count), 0);
  firstUnsettled = 0;
  ShareOut(targets, count);
  bool anyOnWorker = false;
  for (int i = 0; i < count; ++i) anyOnWorker = anyOnWorker || onWorker[i];
  if (anyOnWorker) worker = std::thread(DrawAll, count, true);
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  DrawAll(count, false);
  {
    std::unique_lock<std::mutex> guard(lock);
    settledChanged.wait(guard, [targets, count] {
      for (int i = 0; i < count; ++i)
        if (!targets[i].later && !settled[i]) return false;
      return true;
    });
  }
  ShowCursor(FALSE);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}
