// Drawing a PNG resource into a device context, as the sprites are loaded:
// decode (with the wait cursor and a message box on failure), build the
// DIB, hand it to GDI. The decoder itself is png_decode.cpp.
#include "image/png_resource.h"

#include <cstdlib>

namespace {

// The last image decoded for DrawPngResource and the last DIB built; each
// lives until the next one replaces it.
BYTE *imageBuffer = nullptr;
int imageWidth = 0;
int imageHeight = 0;
int imageChannels = 0;
BYTE *dibBlock = nullptr;
BYTE *dibPixels = nullptr;

}  // namespace

int LoadPngImage(HWND owner, const char *name, BYTE **image, int *width, int *height, int *channels) {
  if (*image) {
    std::free(*image);
    *image = nullptr;
  }
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  PngLoadResource(name, image, width, height, channels);
  ShowCursor(FALSE);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (!*image) {
    MessageBoxA(owner, name, "Info", MB_ICONWARNING | MB_OK);
    return 0;
  }
  return 1;
}

int DrawPngResource(HDC target, const char *name) {
  if (!LoadPngImage(nullptr, name, &imageBuffer, &imageWidth, &imageHeight, &imageChannels)) return 0;
  BuildDib(nullptr, &dibBlock, &dibPixels, imageWidth, imageHeight, imageBuffer, imageWidth, imageHeight,
           imageChannels);
  if (dibBlock) {
    SetDIBitsToDevice(target, 0, 0, imageWidth, imageHeight, 0, 0, 0, imageHeight, dibPixels,
                      reinterpret_cast<const BITMAPINFO *>(dibBlock), DIB_RGB_COLORS);
  }
  return 1;
}
