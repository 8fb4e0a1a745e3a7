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

void DrawAll(int count, bool later) {
  for (int i = 0; i < count; ++i)
    if (batch[i].later == later) Settle(i, DrawPngQuietly(batch[i].target, batch[i].name));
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
  bool anyLater = false;
  for (int i = 0; i < count; ++i) anyLater = anyLater || targets[i].later;
  if (anyLater) worker = std::thread(DrawAll, count, true);
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  DrawAll(count, false);
  ShowCursor(FALSE);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}
