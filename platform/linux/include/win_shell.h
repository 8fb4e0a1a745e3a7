// SHELL32 subset: the user's folder for application data.
#pragma once

#include "win_types.h"

#define CSIDL_APPDATA 0x001a
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

// CSIDL_APPDATA is the user's configuration folder, as the desktop
// specifies it: $XDG_CONFIG_HOME when that is an absolute path, else
// $HOME/.config. With CSIDL_FLAG_CREATE the folder is made if missing.
// path has room for MAX_PATH bytes; a longer folder fails with E_FAIL.
HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
