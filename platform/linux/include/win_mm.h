// WINMM subset: playing a WAVE sound (PCM or Microsoft ADPCM) from a
// resource or from memory, synchronously or not.
#pragma once

#include "win_types.h"

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_PURGE 0x0040
#define SND_RESOURCE 0x00040004L

// A sound that cannot be heard (no audio device) still counts as played:
// the game never depends on hearing it.
BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
#define PlaySound PlaySoundA
