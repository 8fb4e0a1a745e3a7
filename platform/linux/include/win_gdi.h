// GDI32 subset: device contexts (memory, window and paint), compatible
// bitmaps, block transfers with SRCCOPY, SRCAND and MERGEPAINT, 24- and
// 32-bit DIBs to a device, solid brushes, regions and the stock GUI font.
//
// Every bitmap holds 24-bit colour in 32-bit pixels; there are no
// monochrome or palette devices, so "compatible" always means colour.
#pragma once

#include "win_types.h"

#define CLR_INVALID 0xFFFFFFFFu

// Raster operations.
#define SRCCOPY 0x00CC0020u
#define SRCAND 0x008800C6u
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// Fails for a bitmap that is still selected into a device context, as on
// Windows; stock objects are never deleted.
BOOL WINAPI DeleteObject(HGDIOBJ object);

BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

#define DIB_RGB_COLORS 0
// Top-down (negative height) and bottom-up DIBs of 24 or 32 bits, BI_RGB.
int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                             UINT startScan, UINT lines, const VOID *bits, const BITMAPINFO *info,
                             UINT colorUse);
COLORREF WINAPI GetPixel(HDC dc, int x, int y);

HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
HGDIOBJ WINAPI GetStockObject(int index);

// ---- Regions --------------------------------------------------------------

#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
// Rounded corners are quarter ellipses of width x height pixels.
HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
// The context keeps a copy; null removes the clip region.
int WINAPI SelectClipRgn(HDC dc, HRGN region);
// The smallest rectangle around what may be drawn (a paint's update area).
int WINAPI GetClipBox(HDC dc, LPRECT rect);

// ---- Buffered painting (UXTHEME) --------------------------------------------

// A window's pixels reach the screen only when a paint ends or its device
// context is released, so every context here is buffered already: the
// buffer is the target itself, drawn in its own coordinates and clip, and
// ending the paint has nothing to copy.
DECLARE_HANDLE(HPAINTBUFFER);
typedef enum _BP_BUFFERFORMAT { BPBF_COMPATIBLEBITMAP } BP_BUFFERFORMAT;
typedef struct _BP_PAINTPARAMS BP_PAINTPARAMS;  // only null is taken
HRESULT WINAPI BufferedPaintInit(void);
HPAINTBUFFER WINAPI BeginBufferedPaint(HDC target, const RECT *rect, BP_BUFFERFORMAT format,
                                       BP_PAINTPARAMS *params, HDC *buffer);
HRESULT WINAPI EndBufferedPaint(HPAINTBUFFER buffer, BOOL updateTarget);
