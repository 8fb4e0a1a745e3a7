// The face of the platform for the Windows builds: the real Win32 API.
// Game code includes only this header; the Linux build finds our own
// header of the same name instead.
#pragma once

#include <windows.h>
#include <winsock.h>
#include <mmsystem.h>
#include <shlobj.h>
