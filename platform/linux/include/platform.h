// The face of our Win32 subset for Linux. Game code includes only this
// header (the Windows build finds a header of the same name that includes
// the real API), so the game is the same source on both systems.
//
// The layer implements exactly the calls, flags and messages the game uses,
// with their documented Win32 meaning. Each area has its own header and its
// own source file in platform/linux/src.
#pragma once

#include "win_types.h"
#include "win_kernel.h"
#include "win_user.h"
#include "win_gdi.h"
#include "win_mm.h"
#include "win_res.h"
#include "win_shell.h"
