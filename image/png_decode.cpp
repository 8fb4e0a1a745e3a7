// The decoder: PNG resources to 8-bit RGB(A) rows, either in a buffer of
// their own or straight into the rows of a device-independent bitmap (as
// BGR, which libpng does while the row is in the cache). libpng reads from
// a C stream, so each resource is first copied into a temporary file.
//
// Start-up decodes on two threads at once: the recovery context is each
// thread's own, and nothing else here outlives a decode.
//
// libpng reports errors through PngErrorHandler, which must not return
// into libpng: it jumps back to the recovery point of the decode under way,
// which then frees whatever the decode had made. Everything the jump must
// see is kept in memory (the DecodeJob and the module state), never only
// in a local that setjmp might not preserve, and the code between the
// recovery point and the jump holds no object with a destructor.
#include "image/png_resource.h"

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

thread_local RecoveryContext recovery = {nullptr, 0, nullptr};

// One decode under way: what the protected block makes and the clean-up
// of a failed decode must release.
struct DecodeJob {
  png_structp png;
  png_infop info;
  FILE *stream;
  png_bytep *rows;
  BYTE **image;  // rows of their own: the caller's buffer
  BYTE **dib;    // or rows of a DIB: the block made
  bool noBlock;  // the DIB block could not be allocated
  png_uint_32 width;
  png_uint_32 height;
  int channels;
};

unsigned long DibStride(unsigned long width) { return ((3 * width + 3) / 4) * 4; }

// Each thread keeps the largest DIB block it has needed for its next
// picture: memory written for the first time costs a page fault for every
// few kilobytes, which at start-up cost more than the decoding. Its own
// pages, not the heap's, so that it is not handed out again in pieces.
class KeptBlock {
 public:
  ~KeptBlock() { Release(); }
  BYTE *Get(size_t bytes) {
    if (bytes > size_) {
      Release();
      block_ = static_cast<BYTE *>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      size_ = block_ ? bytes : 0;
    }
    return block_;
  }

 private:
  void Release() {
    if (block_) VirtualFree(block_, 0, MEM_RELEASE);
    block_ = nullptr;
    size_ = 0;
  }
  BYTE *block_ = nullptr;
  size_t size_ = 0;
};

thread_local KeptBlock keptDib;

// libpng asks its stream for a few kilobytes at a time, which the stream's
// own buffer (one page) would turn into a read call for each page of the
// picture; one kept buffer of this size reads a picture in a few calls.
// (From the heap: a kept block's whole pages would cost more to clear.)
constexpr size_t READ_BUFFER_BYTES = 64 * 1024;
struct ReadBuffer {
  ~ReadBuffer() { std::free(bytes); }
  char *Get() {
    if (!bytes) bytes = static_cast<char *>(std::malloc(READ_BUFFER_BYTES));
    return bytes;
  }
  char *bytes = nullptr;
};
thread_local ReadBuffer keptReadBuffer;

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

  // A grey picture's rows are the same in either order: the swap would be
  // a pass over every pixel of the help text for nothing.
  bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
  if (job->dib && !grey) png_set_bgr(png);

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

  size_t stride = rowBytes;
  BYTE *first = nullptr;
  if (job->dib) {
    // Three channels make the 24-bit DIB of the pictures; four (alpha and
    // no background) a 32-bit one, whose fourth byte GDI ignores.
    stride = channels == 3 ? DibStride(width) : rowBytes;
    if (height != 0 && stride > (SIZE_MAX - sizeof(BITMAPINFOHEADER)) / height) job->noBlock = true;
    BYTE *block = job->noBlock ? nullptr : keptDib.Get(sizeof(BITMAPINFOHEADER) + stride * height);
    if (!block) {
      job->noBlock = true;
      png_error(png, "Visual PNG: out of memory");
    }
    *job->dib = block;
    BITMAPINFOHEADER header;
    std::memset(&header, 0, sizeof header);
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = -static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(8 * channels);
    header.biCompression = BI_RGB;
    std::memcpy(block, &header, sizeof header);
    first = block + sizeof header;
  } else {
    if (*job->image) {
      std::free(*job->image);
      *job->image = nullptr;
    }
    size_t imageBytes = rowBytes * height;
    first = static_cast<BYTE *>(std::malloc(imageBytes != 0 ? imageBytes : 1));
    if (!first) png_error(png, "Visual PNG: out of memory");
    *job->image = first;
  }

  job->rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * (height ? height : 1)));
  if (!job->rows) png_error(png, "Visual PNG: out of memory");
  for (png_uint_32 i = 0; i < height; ++i) job->rows[i] = first + i * stride;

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

// Frees what a failed decode had made for its caller (a DIB block stays
// the thread's).
void DropOutput(DecodeJob *job) {
  if (job->dib) {
    *job->dib = nullptr;
  } else if (*job->image) {
    std::free(*job->image);
    *job->image = nullptr;
  }
}

// The whole decode of one resource into the job's output. 1 on success;
// 0 with the output null, no file left in the temporary directory.
int Decode(const char *name, DecodeJob *job) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  DWORD dirLength = GetTempPathA(MAX_PATH, directory);
  if (dirLength == 0 || dirLength >= MAX_PATH || GetTempFileNameA(directory, "Tmp", 0, path) == 0) {
    DropOutput(job);
    return 0;
  }

  // From here on the temporary file exists: every way out removes it.
  FILE *stream = CopyResourceToFile(name, path) ? std::fopen(path, "rb") : nullptr;
  if (stream) {
    char *buffer = keptReadBuffer.Get();
    if (buffer) std::setvbuf(stream, buffer, _IOFBF, READ_BUFFER_BYTES);
  }
  png_byte signature[8];
  bool isPng = stream && std::fread(signature, 1, 8, stream) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  if (isPng) job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, nullptr);
  if (job->png) job->info = png_create_info_struct(job->png);
  int ok = 0;
  if (job->info) {
    job->stream = stream;
    ok = !RunProtected(job);
  }
  if (job->png) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
  if (job->rows) {
    std::free(job->rows);
    job->rows = nullptr;
  }
  if (stream) std::fclose(stream);
  DeleteFileA(path);
  if (!ok) DropOutput(job);
  return ok;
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
  DecodeJob job = {};
  job.image = image;
  int ok = Decode(name, &job);
  *width = ok ? static_cast<int>(job.width) : 0;
  *height = ok ? static_cast<int>(job.height) : 0;
  *channels = ok ? job.channels : 0;
  return ok;
}

int PngLoadDib(const char *name, BYTE **dib, int *width, int *height) {
  *dib = nullptr;
  DecodeJob job = {};
  job.dib = dib;
  int ok = Decode(name, &job);
  *width = ok ? static_cast<int>(job.width) : 0;
  *height = ok ? static_cast<int>(job.height) : 0;
  if (ok) return PNG_DRAWN;
  return job.noBlock ? PNG_NO_DIB : PNG_NO_PICTURE;
}
