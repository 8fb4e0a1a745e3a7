// Drawing a PNG resource into a device context, as the sprites are loaded:
// decode straight into a DIB (with the wait cursor and a message box on
// failure) and hand it to GDI. The decoder itself is png_decode.cpp.
#include "image/png_resource.h"

int DrawPngQuietly(HDC target, const char *name) {
  BYTE *dib = nullptr;
  int width = 0, height = 0;
  int result = PngLoadDib(name, &dib, &width, &height);
  if (result == PNG_DRAWN) {
    const auto *info = reinterpret_cast<const BITMAPINFO *>(dib);
    SetDIBitsToDevice(target, 0, 0, width, height, 0, 0, 0, height, dib + info->bmiHeader.biSize, info,
                      DIB_RGB_COLORS);
  }
  return result;
}

void ReportPngFailure(const char *name, int result) {
  if (result == PNG_NO_PICTURE) MessageBoxA(nullptr, name, "Info", MB_ICONWARNING | MB_OK);
  if (result == PNG_NO_DIB)
    MessageBoxA(nullptr, "Error in displaying the PNG image", "Info", MB_ICONWARNING | MB_OK);
}

int DrawPngResource(HDC target, const char *name) {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  int result = DrawPngQuietly(target, name);
  ShowCursor(FALSE);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  ReportPngFailure(name, result);
  return result != PNG_NO_PICTURE;
}
