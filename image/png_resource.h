// Pictures stored in the executable as resources of type "PNG", decoded
// with libpng into 24-bit colour and drawn into a device context. The
// sprites are loaded through DrawPngResource once, at start-up.
//
// Decodes may run on several threads at once; each keeps its own state.
// The functions that show the wait cursor or take a held buffer belong to
// the user-interface thread.
#pragma once

#include "platform.h"

#include <png.h>

// Decodes the named resource and draws it at (0, 0) of target at its own
// size. 0 when the picture could not be loaded (a message box has said
// so), else 1, also when no DIB could be built and nothing was drawn.
int DrawPngResource(HDC target, const char *name);

// What drawing a picture came to.
enum { PNG_NO_DIB = -1, PNG_NO_PICTURE = 0, PNG_DRAWN = 1 };
// DrawPngResource without the cursor and without a word on failure; any
// thread may call it for a memory device context no other thread uses.
int DrawPngQuietly(HDC target, const char *name);
// The message box that DrawPngResource shows for that result, if any.
void ReportPngFailure(const char *name, int result);

// Decodes the resource straight into a DIB block: a BITMAPINFOHEADER and
// top-down rows, 24-bit BGR, or 32-bit BGRA for a picture that keeps its
// alpha. PNG_DRAWN with *dib the calling thread's block, valid until its
// next decode and never freed by the caller; PNG_NO_PICTURE or PNG_NO_DIB
// (the block could not be allocated) with *dib null.
int PngLoadDib(const char *name, BYTE **dib, int *width, int *height);

// Releases the previous image in *image, decodes the named resource with
// the wait cursor showing, and reports a failure in a message box titled
// "Info" whose text is the resource name. 1 on success; 0 with *image null.
int LoadPngImage(HWND owner, const char *name, BYTE **image, int *width, int *height, int *channels);

// The decoder: the resource's bytes go through a new temporary file that
// libpng reads back; the result is 8-bit RGB or RGBA rows, top row first,
// without padding. A held *image is freed. 1 on success; 0 with *image
// null, nothing left behind in the temporary directory.
int PngLoadResource(const char *name, BYTE **image, int *width, int *height, int *channels);

// Builds a 40-byte BITMAPINFOHEADER followed by top-down 24-bit rows of
// targetWidth x targetHeight (mid grey), frees the previous *dib, and
// copies image into it centred. *pixels points at the first row. 0, with
// a message box and *dib null, when the block cannot be made.
int BuildDib(HWND owner, BYTE **dib, BYTE **pixels, int targetWidth, int targetHeight, const BYTE *image,
             int imageWidth, int imageHeight, int channels);

// Copies RGB or RGBA rows into 24-bit BGR rows, centred; alpha is dropped.
void CopyImageToDib(BYTE *pixels, int targetWidth, int targetHeight, const BYTE *image, int imageWidth,
                    int imageHeight, int channels);

// libpng's error callback: reports the message on standard error and
// resumes the decode under way at its recovery point. Never returns.
void PngErrorHandler(png_structp png, png_const_charp message);
