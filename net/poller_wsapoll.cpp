// The relay's waiting on Windows: WSAPoll over the list of watched
// sockets, which, unlike select, takes any number of them.
#include <winsock2.h>

#include <unordered_map>
#include <vector>

#include "net/poller.h"

struct Poller::State {
  std::vector<WSAPOLLFD> watched;
  std::unordered_map<Socket, size_t> where;  // handle -> index in watched
  std::vector<WSAPOLLFD> scratch;            // what one wait asks about
  size_t start = 0;  // where the next look begins, so no socket is always left for later
};

Poller::Poller() : state(new State) {}

Poller::~Poller() { delete state; }

bool Poller::Ok() const { return true; }

bool Poller::Add(Socket handle) {
  if (state->where.count(handle)) return false;
  WSAPOLLFD entry{};
  entry.fd = static_cast<SOCKET>(handle);
  entry.events = POLLRDNORM;
  state->where[handle] = state->watched.size();
  state->watched.push_back(entry);
  return true;
}

void Poller::Watch(Socket handle, bool read, bool write) {
  auto found = state->where.find(handle);
  if (found == state->where.end()) return;
  state->watched[found->second].events =
      static_cast<SHORT>((read ? POLLRDNORM : 0) | (write ? POLLWRNORM : 0));
}

void Poller::Remove(Socket handle) {
  auto found = state->where.find(handle);
  if (found == state->where.end()) return;
  size_t index = found->second;
  state->where.erase(found);
  if (index + 1 != state->watched.size()) {
    state->watched[index] = state->watched.back();
    state->where[static_cast<Socket>(state->watched[index].fd)] = index;
  }
  state->watched.pop_back();
}

int Poller::Wait(PollEvent *events, int max, long timeoutMs) {
  if (max <= 0) return 0;
  // Only what is watched for something: some versions refuse an entry that
  // asks for nothing.
  std::vector<WSAPOLLFD> &asked = state->scratch;
  asked.clear();
  for (const WSAPOLLFD &entry : state->watched)
    if (entry.events) asked.push_back(entry);
  if (asked.empty()) {
    Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    return 0;
  }
  int rc = WSAPoll(asked.data(), static_cast<ULONG>(asked.size()),
                   timeoutMs < 0 ? -1 : static_cast<INT>(timeoutMs));
  if (rc < 0) return -1;
  int n = 0;
  size_t count = asked.size();
  size_t first = state->start % count;
  for (size_t k = 0; k < count && n < max; k++) {
    size_t i = (first + k) % count;
    const WSAPOLLFD &entry = asked[i];
    if (!entry.revents) continue;
    state->start = i + 1;
    events[n].handle = static_cast<Socket>(entry.fd);
    events[n].readable = (entry.revents & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) != 0;
    events[n].writable = (entry.revents & POLLWRNORM) != 0;
    n++;
  }
  return n;
}
