// Sound is silent until the audio part exists; a sound that cannot play
// is silent in the game too.
#include "platform.h"

BOOL WINAPI PlaySoundA(LPCSTR, HMODULE, DWORD) { return TRUE; }
