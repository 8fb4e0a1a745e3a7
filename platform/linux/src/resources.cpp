// Resources of the executable and temporary files over POSIX. The resources
// are the table that the Linux build generates from the resource script;
// temporary files are always created new, never an existing path reused.
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Programs that embed no resources (most tests) get this empty table; the
// generated table of the game executable replaces it at link time.
__attribute__((weak)) const LinuxResourceTable &LinuxResources() {
  static const LinuxResourceTable empty = {nullptr, 0};
  return empty;
}

namespace {

constexpr DWORD ERROR_FILE_NOT_FOUND_CODE = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND_CODE = 3;
constexpr DWORD ERROR_ACCESS_DENIED_CODE = 5;
constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER_CODE = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER_CODE = 122;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND_CODE = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND_CODE = 1814;
constexpr DWORD ERROR_FILE_EXISTS_CODE = 80;

// A string "#123" names the number 123, as on Windows.
LPCSTR Normalize(LPCSTR id) {
  if (IS_INTRESOURCE(id) || id[0] != '#') return id;
  char *end = nullptr;
  unsigned long n = std::strtoul(id + 1, &end, 10);
  if (end == id + 1 || *end != '\0' || n > 0xFFFF) return id;
  return MAKEINTRESOURCEA(n);
}

bool SameId(LPCSTR wanted, LPCSTR stored) {
  bool wantedNumber = IS_INTRESOURCE(wanted);
  if (wantedNumber != IS_INTRESOURCE(stored)) return false;
  if (wantedNumber) return wanted == stored;
  return strcasecmp(wanted, stored) == 0;
}

void SetErrorFromErrno() {
  switch (errno) {
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND_CODE); break;
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND_CODE); break;
    case EEXIST: SetLastError(ERROR_FILE_EXISTS_CODE); break;
    default: SetLastError(ERROR_ACCESS_DENIED_CODE); break;
  }
}

bool IsDirectory(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The session's runtime directory is memory-backed and the user's alone;
// one that is not (a stale or foreign setting) is not used.
bool IsPrivateDirectory(const char *path) {
  struct stat st;
  return path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER_CODE);
    return nullptr;
  }
  name = Normalize(name);
  type = Normalize(type);
  const LinuxResourceTable &table = LinuxResources();
  bool typeSeen = false;
  for (size_t i = 0; i < table.count; ++i) {
    const LinuxResource &r = table.entries[i];
    if (!SameId(type, r.type)) continue;
    typeSeen = true;
    if (SameId(name, r.name)) return reinterpret_cast<HRSRC>(const_cast<LinuxResource *>(&r));
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND_CODE : ERROR_RESOURCE_TYPE_NOT_FOUND_CODE);
  return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return nullptr;
  }
  // The handle of the loaded data is the data itself: embedded bytes need
  // neither loading nor freeing.
  return const_cast<BYTE *>(reinterpret_cast<const LinuxResource *>(resource)->data);
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return 0;
  }
  return reinterpret_cast<const LinuxResource *>(resource)->size;
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  // Pictures pass through a file of their own each: a directory in memory
  // makes that cost what a copy costs, a disk's directory far more.
  const char *dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir || !IsPrivateDirectory(dir)) dir = std::getenv("TMPDIR");
  if (!dir || !*dir || !IsDirectory(dir)) dir = "/tmp";
  size_t len = std::strlen(dir);
  bool slash = dir[len - 1] == '/';
  size_t total = len + (slash ? 0 : 1);
  if (total + 1 > MAX_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER_CODE);
    return 0;
  }
  if (!buffer || bufferLength < total + 1) return static_cast<DWORD>(total + 1);
  std::memcpy(buffer, dir, len);
  if (!slash) buffer[len] = '/';
  buffer[total] = '\0';
  return static_cast<DWORD>(total);
}

UINT WINAPI GetTempFileNameA(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!directory || !out) {
    SetLastError(ERROR_INVALID_PARAMETER_CODE);
    return 0;
  }
  char pre[4] = {0, 0, 0, 0};
  if (prefix) {
    for (int i = 0; i < 3 && prefix[i]; ++i) {
      // The prefix is a name part, never a path of its own.
      if (prefix[i] == '/') {
        SetLastError(ERROR_INVALID_PARAMETER_CODE);
        return 0;
      }
      pre[i] = prefix[i];
    }
  }
  size_t dirLen = std::strlen(directory);
  const char *sep = (dirLen > 0 && directory[dirLen - 1] == '/') ? "" : "/";
  auto build = [&](UINT n) {
    int len = std::snprintf(out, MAX_PATH, "%s%s%s%X.tmp", directory, sep, pre, n & 0xFFFFu);
    return len > 0 && len < MAX_PATH;
  };
  if (unique != 0) {
    if (!build(unique)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER_CODE);
      return 0;
    }
    return unique;
  }
  // Start from a number that differs between processes and calls, then walk
  // the 65,535 possible names; O_EXCL makes the creation itself the test,
  // so a name that exists (or appears meanwhile, or is a link) is skipped.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  static std::atomic<UINT> counter{0};
  UINT start = static_cast<UINT>(now.tv_nsec / 1000) ^ (static_cast<UINT>(getpid()) << 4) ^ ++counter;
  for (UINT step = 0; step < 0xFFFFu; ++step) {
    UINT n = ((start + step) % 0xFFFFu) + 1;
    if (!build(n)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER_CODE);
      return 0;
    }
    int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return n;
    }
    if (errno != EEXIST) break;
  }
  SetErrorFromErrno();
  out[0] = '\0';
  return 0;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  if (!path || unlink(path) != 0) {
    if (path)
      SetErrorFromErrno();
    else
      SetLastError(ERROR_INVALID_PARAMETER_CODE);
    return FALSE;
  }
  return TRUE;
}
