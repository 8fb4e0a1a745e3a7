// The relay's waiting on Linux: level-triggered epoll, so a socket with
// more to read than one turn takes is simply reported again.
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

#include <vector>

#include "net/poller.h"

// Leaves the list of watched sockets to the kernel's epoll set: each handle is stored as the
// event's user data and comes back in Wait, so no lookup table is needed.
struct Poller::State {
  int fd = -1;
  std::vector<epoll_event> ready;
};

Poller::Poller() : state(new State) { state->fd = epoll_create1(EPOLL_CLOEXEC); }

Poller::~Poller() {
  if (state->fd >= 0) close(state->fd);
  delete state;
}

bool Poller::Ok() const { return state->fd >= 0; }

bool Poller::Add(Socket handle) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = handle;
  return epoll_ctl(state->fd, EPOLL_CTL_ADD, static_cast<int>(handle), &event) == 0;
}

void Poller::Watch(Socket handle, bool read, bool write) {
  epoll_event event{};
  // With both false the mask is 0, yet epoll still reports EPOLLERR and EPOLLHUP, so Wait can
  // still return this socket.
  event.events = (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u);
  // EPOLL_CTL_MOD replaces the user data too; without this, Wait would report handle 0.
  event.data.u64 = handle;
  epoll_ctl(state->fd, EPOLL_CTL_MOD, static_cast<int>(handle), &event);
}

void Poller::Remove(Socket handle) {
  epoll_event event{};
  epoll_ctl(state->fd, EPOLL_CTL_DEL, static_cast<int>(handle), &event);
}

int Poller::Wait(PollEvent *events, int max, long timeoutMs) {
  if (max <= 0) return 0;
  state->ready.resize(static_cast<size_t>(max));
  int n = epoll_wait(state->fd, state->ready.data(), max, timeoutMs < 0 ? -1 : static_cast<int>(timeoutMs));
  // A signal that cuts the wait short counts as no events, not as a failure.
  if (n < 0) return errno == EINTR ? 0 : -1;
  for (int i = 0; i < n; i++) {
    const epoll_event &e = state->ready[static_cast<size_t>(i)];
    events[i].handle = static_cast<Socket>(e.data.u64);
    events[i].readable = (e.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0;
    events[i].writable = (e.events & EPOLLOUT) != 0;
  }
  return n;
}
