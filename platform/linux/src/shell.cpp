// The one shell folder the game asks for: where a user's program keeps its
// settings. On the Linux desktop that is the XDG configuration folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layer.h"

namespace {

// Makes every missing folder of an absolute path.
bool MakeFolders(const std::string &path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HRESULT WINAPI SHGetFolderPathA(HWND, int folder, HANDLE token, DWORD flags, LPSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = '\0';
  if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_APPDATA) {
    LAYER_UNSUPPORTED("folder", folder);
    return E_INVALIDARG;
  }
  if (token != nullptr) LAYER_UNSUPPORTED("token", 1);
  if (flags != SHGFP_TYPE_CURRENT) LAYER_UNSUPPORTED("flags", flags);
  std::string found;
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  const char *home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
  if (xdg && xdg[0] == '/') {
    found = xdg;
  } else if (home && home[0] == '/') {
    found = std::string(home) + "/.config";
  } else {
    return E_FAIL;
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  if (found.size() >= MAX_PATH) return E_FAIL;
  if ((folder & CSIDL_FLAG_CREATE) && !MakeFolders(found)) return E_FAIL;
  std::memcpy(path, found.c_str(), found.size() + 1);
  return S_OK;
}
