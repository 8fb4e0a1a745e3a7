// The decoded image as its own buffer and the DIB built from it: the
// long way from a picture to a device context, kept for callers that want
// the pixels themselves. Start-up draws through PngLoadDib instead.
#include "image/png_resource.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Both row strides are 16-bit quantities in the DIB code.
constexpr unsigned long MAX_STRIDE = 0xFFFFu;

unsigned long DibStride(unsigned long width) { return ((3 * width + 3) / 4) * 4; }

// One row of RGB or RGBA pixels to BGR; alpha is dropped, never blended.
template <int CHANNELS>
void CopyRow(BYTE *__restrict dst, const BYTE *__restrict src, int columns) {
  for (int c = 0; c < columns; ++c, dst += 3, src += CHANNELS) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
  }
}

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

void CopyImageToDib(BYTE *pixels, int targetWidth, int targetHeight, const BYTE *image, int imageWidth,
                    int imageHeight, int channels) {
  int xPos = (targetWidth - imageWidth) / 2;
  int yPos = (targetHeight - imageHeight) / 2;
  if (xPos < 0) xPos = 0;
  if (yPos < 0) yPos = 0;
  uint16_t sourceStride = static_cast<uint16_t>(imageWidth * channels);
  uint16_t targetStride = static_cast<uint16_t>(DibStride(targetWidth));
  int rows = std::min(imageHeight, targetHeight - yPos);
  int columns = std::min(imageWidth, targetWidth - xPos);
  for (int r = 0; r < rows; ++r) {
    const BYTE *src = image + static_cast<size_t>(r) * sourceStride;
    BYTE *dst = pixels + static_cast<size_t>(yPos + r) * targetStride + 3 * xPos;
    // The channel count is fixed per picture: a loop for each lets the
    // compiler unroll the pixel copy, which start-up does for megabytes.
    if (channels == 3) {
      CopyRow<3>(dst, src, columns);
    } else {
      CopyRow<4>(dst, src, columns);
    }
  }
}

int BuildDib(HWND owner, BYTE **dib, BYTE **pixels, int targetWidth, int targetHeight, const BYTE *image,
             int imageWidth, int imageHeight, int channels) {
  if (*dib) {
    std::free(*dib);
    *dib = nullptr;
  }
  *pixels = nullptr;
  // Sizes whose strides do not fit 16 bits take the same way out as a
  // block that cannot be allocated.
  bool fits = targetWidth >= 0 && targetHeight >= 0 &&
              DibStride(static_cast<unsigned long>(targetWidth)) <= MAX_STRIDE;
  if (image) {
    fits = fits && imageWidth >= 0 && imageHeight >= 0 && (channels == 3 || channels == 4) &&
           static_cast<unsigned long>(imageWidth) * channels <= MAX_STRIDE;
  }
  size_t stride = fits ? DibStride(static_cast<unsigned long>(targetWidth)) : 0;
  BYTE *block = nullptr;
  if (fits && (targetHeight == 0 || stride <= (SIZE_MAX - 40) / targetHeight))
    block = static_cast<BYTE *>(std::malloc(40 + stride * targetHeight));
  if (!block) {
    MessageBoxA(owner, "Error in displaying the PNG image", "Info", MB_ICONWARNING | MB_OK);
    return 0;
  }
  BITMAPINFOHEADER header;
  std::memset(&header, 0, sizeof header);
  header.biSize = 40;
  header.biWidth = targetWidth;
  header.biHeight = -targetHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  std::memcpy(block, &header, sizeof header);
  *dib = block;
  *pixels = block + 40;
  // Mid grey wherever the image does not cover the target. Filling only
  // there gives the same pixels as filling all and then copying, without
  // writing the large pictures twice.
  int left = 0, right = 0, top = 0, bottom = 0;
  if (image) {
    left = std::max(0, (targetWidth - imageWidth) / 2);
    top = std::max(0, (targetHeight - imageHeight) / 2);
    right = std::min(targetWidth, left + imageWidth);
    bottom = std::min(targetHeight, top + imageHeight);
  }
  for (int y = 0; y < targetHeight; ++y) {
    BYTE *row = *pixels + static_cast<size_t>(y) * stride;
    if (y < top || y >= bottom || right <= left) {
      std::memset(row, 127, 3 * static_cast<size_t>(targetWidth));
    } else {
      std::memset(row, 127, 3 * static_cast<size_t>(left));
      std::memset(row + 3 * static_cast<size_t>(right), 127, 3 * static_cast<size_t>(targetWidth - right));
    }
  }
  if (image) CopyImageToDib(*pixels, targetWidth, targetHeight, image, imageWidth, imageHeight, channels);
  return 1;
}
