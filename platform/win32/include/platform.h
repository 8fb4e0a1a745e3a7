// The face of the platform for the Windows builds: the real Win32 API.
// Game code includes only this header; the Linux build finds our own
// header of the same name instead.
#pragma once

// Winsock 2 (IPv6, getaddrinfo) must come before <windows.h>, which would
// otherwise bring in Winsock 1.1's clashing declarations.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <uxtheme.h>
