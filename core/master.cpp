#include "core/master.h"

#include <atomic>
#include <cstring>

#include "core/engine/search.h"
#include "core/rules.h"

namespace {

// What the worker reads and writes. The UI thread fills it before the
// thread starts and reads the result only after joining it, so only the
// cancel flag is ever touched by both at once.
struct MasterJob {
  uint8_t cells[engine::CELLS];
  int side;
  unsigned serial;
  HWND window;
  std::atomic<bool> cancel{false};
};

MasterJob job;
HANDLE worker = nullptr;
unsigned serials = 0;
// From the start of a search until its answer is taken or it is cancelled;
// without a thread the answer is worked out at once and posted all the same.
bool thinking = false;

engine::Limits MasterLimits(unsigned serial) {
  engine::Limits limits;
  limits.millis = MASTER_MILLIS;
  limits.seed = serial;  // a different game each time, the same for a given search
  return limits;
}

engine::Searcher &MasterSearcher() {
  // One search at a time, always on a thread the UI thread has joined
  // before the next starts, so one table serves every move.
  static engine::Searcher searcher(size_t(16) << 20);
  return searcher;
}

DWORD WINAPI MasterThread(LPVOID param) {
  MasterJob *j = static_cast<MasterJob *>(param);
  engine::Result r = MasterSearcher().Think(j->cells, j->side, MasterLimits(j->serial), &j->cancel);
  if (!j->cancel.load()) PostMessageA(j->window, WM_MASTER_MOVE, j->serial, r.move);
  return 0;
}

void Join() {
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  worker = nullptr;
}

}  // namespace

void StartMasterMove(HWND window, const BYTE *board, int side) {
  CancelMasterMove();
  static_assert(sizeof job.cells == BOARD_CELLS, "the engine's board is the game's");
  std::memcpy(job.cells, board, sizeof job.cells);
  job.side = side;
  job.serial = ++serials;
  job.window = window;
  job.cancel.store(false);
  thinking = true;
  worker = CreateThread(nullptr, 0, MasterThread, &job, 0, nullptr);
  if (worker == nullptr) {
    // No thread to be had: think here, the window waits the second out.
    engine::Result r = MasterSearcher().Think(job.cells, job.side, MasterLimits(job.serial));
    PostMessageA(window, WM_MASTER_MOVE, job.serial, r.move);
  }
}

bool MasterThinking() { return thinking; }

void CancelMasterMove() {
  if (!thinking) return;
  thinking = false;
  if (worker != nullptr) {
    job.cancel.store(true);
    Join();
  }
  ++serials;  // whatever the worker posted is now out of date
}

int OnMasterMove(WPARAM serial, LPARAM cell) {
  if (!thinking || serial != job.serial) return -1;
  thinking = false;
  if (worker != nullptr) Join();
  return cell >= 0 && cell < BOARD_CELLS ? static_cast<int>(cell) : -1;
}
