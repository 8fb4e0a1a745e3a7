// KERNEL32 subset: the resources of the executable and temporary files.
//
// Where the resources come from. The Windows build compiles res/gomoku.rc
// into the executable with windres. The Linux build embeds the same files,
// read from the same script, as a generated table (res/CMakeLists.txt) that
// the game executable links through the target `gomoku_resources`. A program
// that links no table (most tests) still links and runs: it has an empty
// table, and every lookup fails as it would for an unknown name.
//
// Lookup follows Win32: a name or a type is either a string, compared
// without regard to case, or a number made with MAKEINTRESOURCE (a string
// "#107" means the number 107 too). Every resource carries the language
// Chinese (PRC), 2052; FindResourceA ignores the language, as it does on
// Windows when a resource exists in one language only.
//
// Icons and cursors are stored exactly as windres stores them, so the same
// code reads them on both systems:
// - An ICON statement (icon 107) becomes one RT_GROUP_ICON resource named
//   107, whose bytes are a GRPICONDIR: WORD reserved 0, WORD type 1, WORD
//   count, then per image a 14-byte GRPICONDIRENTRY: BYTE width, BYTE height,
//   BYTE colour count, BYTE reserved, WORD planes, WORD bit count, DWORD
//   bytes in image, WORD id. Each image is one RT_ICON resource with that
//   numeric id (numbered from 1 in the order of the .ico file); its bytes are
//   the image as the .ico file holds it: a BITMAPINFOHEADER with the doubled
//   height, the colour table, the XOR bits, then the AND mask.
// - A CURSOR statement (cursor 129) becomes one RT_GROUP_CURSOR resource
//   named 129, whose bytes are a GRPICONDIR with type 2 and 14-byte entries:
//   WORD width, WORD height (doubled, as in the image's header), WORD planes,
//   WORD bit count, DWORD bytes in image, WORD id. Each image is one
//   RT_CURSOR resource with that id (numbered from 1, separately from the
//   icons); its bytes are WORD hot spot x, WORD hot spot y, then the image
//   as in an RT_ICON resource.
// - Every other statement ("PNG" pictures, the "WAVE" sound) holds the
//   file's bytes unchanged under its name and type.
// All multi-byte fields are little-endian and unaligned.
#pragma once

#include "win_types.h"

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)

#define LANG_CHINESE 0x04
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

// The program is its only module, so every module handle (null, the
// instance given to WinMain, GetModuleHandleA(0)) names the same resources.
// Returns null when nothing matches.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
#define FindResource FindResourceA
// The resource's bytes stay valid, read-only, until the process ends;
// there is nothing to free.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);

// The temporary directory: $TMPDIR if it names a directory, else /tmp,
// always with a trailing '/'. Returns the length copied without the NUL,
// or the size needed (with the NUL) when the buffer is too small, or 0.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
#define GetTempPath GetTempPathA
// With unique 0: creates a new, empty file "<dir><prefix up to 3 chars>
// <hex>.tmp" that did not exist before (never opens or follows an existing
// path), writes its path to out (room for MAX_PATH) and returns the
// number used. With a non-zero unique: only builds the name, creates
// nothing. Returns 0 on failure.
UINT WINAPI GetTempFileNameA(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR out);
#define GetTempFileName GetTempFileNameA
BOOL WINAPI DeleteFileA(LPCSTR path);
#define DeleteFile DeleteFileA

// The embedded table that the Linux build generates from res/gomoku.rc.
// Not part of the Win32 API: only the generated file and resources.cpp use
// it. name and type are either strings (as the script spells them) or
// MAKEINTRESOURCE numbers.
struct LinuxResource {
  LPCSTR type;
  LPCSTR name;
  WORD language;
  const BYTE *data;
  DWORD size;
};
struct LinuxResourceTable {
  const LinuxResource *entries;
  size_t count;
};
// Defined by the generated table when the program links one; otherwise an
// empty default answers.
const LinuxResourceTable &LinuxResources();
