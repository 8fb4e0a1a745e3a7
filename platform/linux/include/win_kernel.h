// KERNEL32 subset: threads, waiting, locks, errors and the module handle.
#pragma once

#include "win_types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAX_PATH 260

typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID);
typedef struct _SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

// A thread handle stays valid until CloseHandle, whether or not the thread
// has ended; WaitForSingleObject on it waits for the thread to end.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId);
BOOL WINAPI CloseHandle(HANDLE handle);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
VOID WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI GetTickCount(void);

DWORD WINAPI GetLastError(void);
VOID WINAPI SetLastError(DWORD error);

// Opaque storage big enough for a recursive pthread mutex, which is what a
// Win32 critical section is: the owning thread may enter it again.
typedef struct _CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// Memory of its own pages for a large buffer, zeroed; reserved and
// committed at once, read and write, released whole.
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_RELEASE 0x00008000u
#define PAGE_READWRITE 0x04u
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD type);

// The program's texts are GBK, code page 936 (the ANSI code page of
// Chinese (PRC) Windows, which CP_ACP names here too): a lead byte, 0x81 to
// 0xFE, starts a two-byte character.
#define CP_ACP 0
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE c);

// The program is its only module: any name but null is unknown.
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
#define GetModuleHandle GetModuleHandleA
