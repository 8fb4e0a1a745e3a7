// The decoder: PNG resources to 8-bit RGB(A) rows, and those rows to
// device-independent bitmaps. libpng reads from a C stream, so each
// resource is first copied into a temporary file of its own.
//
// libpng reports errors through PngErrorHandler, which must not return
// into libpng: it jumps back to the recovery point of the decode under way,
// which then frees whatever the decode had made. Everything the jump must
// see is kept in memory (the DecodeJob and the module state), never only
// in a local that setjmp might not preserve, and the code between the
// recovery point and the jump holds no object with a destructor.
#include "image/png_resource.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Both row strides are 16-bit quantities in the DIB code; a picture whose
// strides do not fit is refused rather than decoded into a short buffer.
constexpr unsigned long MAX_STRIDE = 0xFFFFu;

struct RecoveryFrame {
  png_const_charp *message;
  std::jmp_buf context;
};

struct RecoveryContext {
  RecoveryFrame *active;
  int failed;
  png_const_charp message;
};

RecoveryContext recovery = {nullptr, 0, nullptr};

// One decode under way: what the protected block makes and the clean-up
// of a failed decode must release.
struct DecodeJob {
  png_structp png;
  png_infop info;
  FILE *stream;
  png_bytep *rows;
  BYTE **image;
  png_uint_32 width;
  png_uint_32 height;
  int channels;
};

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

// The protected block: everything from the signature on that libpng may
// interrupt with an error.
void ReadPicture(DecodeJob *job) {
  png_structp png = job->png;
  png_infop info = job->info;
  png_init_io(png, job->stream);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

  // Whatever the file holds, the rows come out as 8-bit RGB, or RGBA when
  // the picture has alpha (or tRNS) and no background to composite over.
  if (bitDepth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (bitDepth < 8) png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_color_16p background = nullptr;
  if (png_get_bKGD(png, info, &background))
    png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);

  png_read_update_info(png, info);
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  png_size_t rowBytes = png_get_rowbytes(png, info);
  int channels = png_get_channels(png, info);

  // The DIB code reads three bytes of every pixel at a stride of
  // width x channels, both held in 16 bits.
  if (bitDepth != 8 || (channels != 3 && channels != 4) || rowBytes != width * channels)
    png_error(png, "Visual PNG: unexpected pixel format");
  if (rowBytes > MAX_STRIDE || DibStride(width) > MAX_STRIDE) png_error(png, "Visual PNG: picture too wide");
  if (height != 0 && rowBytes > SIZE_MAX / height) png_error(png, "Visual PNG: out of memory");

  if (*job->image) {
    std::free(*job->image);
    *job->image = nullptr;
  }
  size_t imageBytes = rowBytes * height;
  BYTE *buffer = static_cast<BYTE *>(std::malloc(imageBytes != 0 ? imageBytes : 1));
  if (!buffer) png_error(png, "Visual PNG: out of memory");
  *job->image = buffer;

  job->rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * (height ? height : 1)));
  if (!job->rows) png_error(png, "Visual PNG: out of memory");
  for (png_uint_32 i = 0; i < height; ++i) job->rows[i] = buffer + i * rowBytes;

  png_read_image(png, job->rows);
  png_read_end(png, nullptr);

  std::free(job->rows);
  job->rows = nullptr;
  job->width = width;
  job->height = height;
  job->channels = channels;
}

// Runs the block with a recovery frame of its own; returns the flag:
// 1 when the block ended through PngErrorHandler.
int RunProtected(DecodeJob *job) {
  RecoveryFrame frame;
  frame.message = &recovery.message;
  RecoveryFrame *previous = recovery.active;
  recovery.active = &frame;
  if (setjmp(frame.context) == 0) {
    ReadPicture(job);
    recovery.failed = 0;
  } else {
    recovery.failed = 1;
  }
  recovery.active = previous;
  return recovery.failed;
}

int FailDecode(BYTE **image, int *width, int *height, int *channels) {
  if (*image) {
    std::free(*image);
    *image = nullptr;
  }
  *width = 0;
  *height = 0;
  *channels = 0;
  return 0;
}

// Copies the resource's bytes into the new temporary file. A resource
// that does not exist leaves the file empty, which the signature test
// then refuses.
bool CopyResourceToFile(const char *name, const char *path) {
  const void *bytes = nullptr;
  DWORD size = 0;
  HRSRC found = FindResourceA(nullptr, name, "PNG");
  if (found) {
    HGLOBAL loaded = LoadResource(nullptr, found);
    size = SizeofResource(nullptr, found);
    bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) size = 0;
  }
  FILE *out = std::fopen(path, "wb");
  if (!out) return false;
  bool written = size == 0 || std::fwrite(bytes, 1, size, out) == size;
  bool closed = std::fclose(out) == 0;
  return written && closed;
}

}  // namespace

void PngErrorHandler(png_structp png, png_const_charp message) {
  if (png) std::fprintf(stderr, "libpng error: %s\n", message);
  RecoveryFrame *frame = recovery.active;
  if (!frame) {
    // Not inside a decode of ours: libpng's own recovery point (or its
    // abort) is the only safe way out, since returning is not allowed.
    png_longjmp(png, 1);
  }
  if (frame->message) *frame->message = message;
  std::longjmp(frame->context, 1);
}

int PngLoadResource(const char *name, BYTE **image, int *width, int *height, int *channels) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  DWORD dirLength = GetTempPathA(MAX_PATH, directory);
  if (dirLength == 0 || dirLength >= MAX_PATH) return FailDecode(image, width, height, channels);
  if (GetTempFileNameA(directory, "Tmp", 0, path) == 0) return FailDecode(image, width, height, channels);

  // From here on the temporary file exists: every way out removes it.
  if (!CopyResourceToFile(name, path)) {
    DeleteFileA(path);
    return FailDecode(image, width, height, channels);
  }
  FILE *stream = std::fopen(path, "rb");
  if (!stream) {
    DeleteFileA(path);
    return FailDecode(image, width, height, channels);
  }
  png_byte signature[8];
  if (std::fread(signature, 1, 8, stream) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(stream);
    DeleteFileA(path);
    return FailDecode(image, width, height, channels);
  }

  DecodeJob job = {};
  job.stream = stream;
  job.image = image;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, nullptr);
  if (!job.png) {
    std::fclose(stream);
    DeleteFileA(path);
    return FailDecode(image, width, height, channels);
  }
  job.info = png_create_info_struct(job.png);
  if (!job.info) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    std::fclose(stream);
    DeleteFileA(path);
    return FailDecode(image, width, height, channels);
  }

  if (RunProtected(&job)) {
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (job.rows) {
      std::free(job.rows);
      job.rows = nullptr;
    }
    std::fclose(stream);
    DeleteFileA(path);
    return FailDecode(image, width, height, channels);
  }

  png_destroy_read_struct(&job.png, &job.info, nullptr);
  std::fclose(stream);
  DeleteFileA(path);
  *width = static_cast<int>(job.width);
  *height = static_cast<int>(job.height);
  *channels = job.channels;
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
