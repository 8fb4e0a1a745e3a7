// Threads, locks and waiting over POSIX, with the Win32 meanings the game
// relies on: a thread handle outlives its thread until it is closed, a
// critical section is recursive, and GetLastError is per thread.
#include "layer.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_map>

namespace layer {

void Unsupported(const char *function, const char *what, unsigned long long value) {
  std::fprintf(stderr, "platform layer: %s: unsupported %s 0x%llx\n", function, what, value);
  std::fflush(stderr);
  std::abort();
}

namespace {

// Large blocks are whole 2 MiB pages where the system offers them: each
// 4 KiB page touched for the first time is a fault, and at start-up the
// pictures' fresh memory cost more processor time than decoding them.
constexpr size_t HUGE_PAGE = size_t(2) << 20;

size_t MappedSize(size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

}  // namespace

void *AllocateZeroed(size_t bytes) {
  if (bytes < LARGE_BLOCK) return std::calloc(bytes ? bytes : 1, 1);
  size_t size = MappedSize(bytes);
  if (size < bytes || size + HUGE_PAGE < size) return nullptr;
  // Mapped one page long and trimmed, so that the block starts on a page
  // boundary and the system can back all of it with large pages.
  void *raw = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = (reinterpret_cast<uintptr_t>(raw) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  size_t head = start - reinterpret_cast<uintptr_t>(raw);
  if (head) munmap(raw, head);
  if (head < HUGE_PAGE) munmap(reinterpret_cast<char *>(start) + size, HUGE_PAGE - head);
  madvise(reinterpret_cast<void *>(start), size, MADV_HUGEPAGE);
  return reinterpret_cast<void *>(start);
}

void FreeZeroed(void *block, size_t bytes) {
  if (!block) return;
  if (bytes < LARGE_BLOCK)
    std::free(block);
  else
    munmap(block, MappedSize(bytes));
}

}  // namespace layer

namespace {

thread_local DWORD lastError = 0;

struct ThreadObject {
  pthread_t thread;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t ended = PTHREAD_COND_INITIALIZER;
  bool done = false;
  int refs = 2;  // the handle and the running thread
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void Release(ThreadObject *t) {
  pthread_mutex_lock(&t->lock);
  bool last = --t->refs == 0;
  pthread_mutex_unlock(&t->lock);
  if (last) {
    pthread_mutex_destroy(&t->lock);
    pthread_cond_destroy(&t->ended);
    delete t;
  }
}

void *ThreadMain(void *arg) {
  auto *t = static_cast<ThreadObject *>(arg);
  t->start(t->parameter);
  pthread_mutex_lock(&t->lock);
  t->done = true;
  pthread_cond_broadcast(&t->ended);
  pthread_mutex_unlock(&t->lock);
  Release(t);
  return nullptr;
}

// Handles are tagged so CloseHandle can tell a thread from other objects.
constexpr uintptr_t kThreadTag = 1;

ThreadObject *AsThread(HANDLE h) {
  auto bits = reinterpret_cast<uintptr_t>(h);
  if (!h || (bits & kThreadTag) == 0) return nullptr;
  return reinterpret_cast<ThreadObject *>(bits & ~kThreadTag);
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId) {
  // The stack size is a reservation either way here; a thread made
  // suspended, or with attributes of its own, would need what POSIX threads
  // do not have.
  if (security) layer::Unsupported(__func__, "security attributes", reinterpret_cast<uintptr_t>(security));
  constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
  if (flags & ~STACK_SIZE_PARAM_IS_A_RESERVATION) layer::Unsupported(__func__, "flags", flags);
  auto *t = new (std::nothrow) ThreadObject;
  if (!t) {
    lastError = 8;  // ERROR_NOT_ENOUGH_MEMORY
    return nullptr;
  }
  t->start = start;
  t->parameter = parameter;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize) pthread_attr_setstacksize(&attr, stackSize);
  int rc = pthread_create(&t->thread, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete t;
    lastError = 8;
    return nullptr;
  }
  if (threadId) *threadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(t) >> 4);
  return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(t) | kThreadTag);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  ThreadObject *t = AsThread(handle);
  if (!t) {
    lastError = 6;  // ERROR_INVALID_HANDLE
    return FALSE;
  }
  Release(t);
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  ThreadObject *t = AsThread(handle);
  if (!t) {
    lastError = 6;
    return WAIT_FAILED;
  }
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  if (milliseconds != INFINITE) {
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec++;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  pthread_mutex_lock(&t->lock);
  int rc = 0;
  while (!t->done && rc != ETIMEDOUT) {
    rc = milliseconds == INFINITE ? pthread_cond_wait(&t->ended, &t->lock)
                                  : pthread_cond_timedwait(&t->ended, &t->lock, &deadline);
  }
  bool done = t->done;
  pthread_mutex_unlock(&t->lock);
  return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

VOID WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

DWORD WINAPI GetTickCount(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}

DWORD WINAPI GetLastError(void) { return lastError; }
VOID WINAPI SetLastError(DWORD error) { lastError = error; }

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque),
              "critical section storage too small");

VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(reinterpret_cast<pthread_mutex_t *>(section->opaque), &attr);
  pthread_mutexattr_destroy(&attr);
}
VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_lock(reinterpret_cast<pthread_mutex_t *>(section->opaque));
}
VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t *>(section->opaque));
}
VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t *>(section->opaque));
}

namespace {

std::mutex regionLock;
std::unordered_map<void *, size_t> &Regions() {
  static auto *regions = new std::unordered_map<void *, size_t>;
  return *regions;
}

}  // namespace

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (address) LAYER_UNSUPPORTED("address", address);
  if (type != (MEM_COMMIT | MEM_RESERVE)) LAYER_UNSUPPORTED("allocation type", type);
  if (protect != PAGE_READWRITE) LAYER_UNSUPPORTED("protection", protect);
  // Always mapped, never from the heap, so that VirtualFree knows it.
  size_t bytes = std::max<size_t>(size, layer::LARGE_BLOCK);
  void *block = layer::AllocateZeroed(bytes);
  if (!block) return nullptr;
  std::lock_guard<std::mutex> guard(regionLock);
  Regions()[block] = bytes;
  return block;
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  if (type != MEM_RELEASE) LAYER_UNSUPPORTED("free type", type);
  size_t bytes = 0;
  {
    std::lock_guard<std::mutex> guard(regionLock);
    auto it = Regions().find(address);
    if (size != 0 || it == Regions().end()) return FALSE;
    bytes = it->second;
    Regions().erase(it);
  }
  layer::FreeZeroed(address, bytes);
  return TRUE;
}
