// The decoder and the DIB builder, driven with small PNG files that the
// tests write themselves and serve as resources of this test program.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/png_resource.h"
#include "png_fixture.h"

namespace {

// Serves small PNG files, written in memory, as resources and checks what the decoder and the DIB
// functions make of them. Most tests describe a picture with Layout, encode and register it, then
// call Decode, which copies the outcome into a Decoded and frees the image. One table of formats
// feeds two tests: the first compares decoded pixels with listed ones, the second uses the decoded
// image as the reference for the DIB. The registered resources are shared state, cleared before
// each fixture test. Fields of Decoded start at -1, so a value the decoder never wrote cannot pass
// for 0 or 1.
struct Decoded {
  int ok = -1;
  int width = -1;
  int height = -1;
  int channels = -1;
  std::vector<uint8_t> pixels;
};

// A block passed as held must come from malloc, because whatever pointer the decoder leaves in
// image is released here with free. The pixels are copied out first, so the result outlives the
// decoder's block.
Decoded Decode(const char *name, BYTE *held = nullptr) {
  Decoded d;
  BYTE *image = held;
  d.ok = PngLoadResource(name, &image, &d.width, &d.height, &d.channels);
  if (image) {
    // Rows are packed without padding, so a 16 x 16 RGB picture gives 768 bytes. The cast makes
    // the whole product size_t.
    d.pixels.assign(image, image + static_cast<size_t>(d.width) * d.height * d.channels);
    std::free(image);
  }
  return d;
}

// Takes ints so that character literals, hex bytes and computed values can share one list; a
// braced list of bytes would reject the computed ones as narrowing. Each value keeps its low 8
// bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Every test gets a temporary directory of its own, so that a file left
// behind by the decoder is seen.
class PngDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/gomoku-png-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tempDir = pattern;
    // The environment belongs to the whole process, so both variables must be set before a test's
    // first decode, and TearDown removes them again.
    setenv("TMPDIR", tempDir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", tempDir.c_str(), 1);  // mkdtemp's are the user's alone
    ClearPngResources();
  }
  void TearDown() override {
    // Expectations do not stop the function, so the clean-up below still runs when files were
    // left. They must be unlinked first, as rmdir removes only an empty directory.
    EXPECT_EQ(FilesLeft(), std::vector<std::string>{}) << "the decoder left files behind";
    for (const std::string &f : FilesLeft()) unlink((tempDir + "/" + f).c_str());
    rmdir(tempDir.c_str());
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list.
    if (DIR *dir = opendir(tempDir.c_str())) {
      while (dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(dir);
    }
    return names;
  }
  std::string tempDir;
};

// The rows are the samples as the file packs them at its bit depth, without filter bytes: three
// pixels of 4 bits take two bytes. Whatever is not set here keeps the defaults of PngLayout, so
// optional chunks are added by the caller afterwards.
PngLayout Layout(int width, int height, int bitDepth, int colourType, std::vector<uint8_t> rows) {
  PngLayout s;
  s.width = width;
  s.height = height;
  s.bitDepth = bitDepth;
  s.colourType = colourType;
  s.rows = std::move(rows);
  return s;
}

// Declared early because the failing DIB test uses it before its definition.
std::vector<uint8_t> GoodBytes();

// One picture and the 8-bit pixels it must decode to. The tolerance is the largest difference
// allowed in a byte; 0 asks for an exact match.
struct FormatCase {
  const char *what;
  PngLayout layout;
  int channels;
  std::vector<uint8_t> expected;
  int tolerance;
};

// Each push_back copies the layout, so s can be changed or assigned anew for the next case without
// touching those already stored.
std::vector<FormatCase> FormatCases() {
  std::vector<FormatCase> cases;
  {
    PngLayout s = Layout(3, 1, 8, PNG_COLOR_TYPE_PALETTE, Bytes({0, 1, 2}));
    s.palette = Bytes({10, 20, 30, 200, 100, 50, 0, 255, 0});
    cases.push_back({"palette", s, 3, Bytes({10, 20, 30, 200, 100, 50, 0, 255, 0}), 0});
    // Indices are packed two to a byte, high half first: 0x20 holds 2 and 0, 0x10 holds 1 and an
    // unused half. The pixels are therefore palette entries 2, 0 and 1.
    s = Layout(3, 1, 4, PNG_COLOR_TYPE_PALETTE, Bytes({0x20, 0x10}));
    s.palette = Bytes({10, 20, 30, 200, 100, 50, 0, 255, 0});
    cases.push_back({"palette of 4 bits", s, 3, Bytes({0, 255, 0, 10, 20, 30, 200, 100, 50}), 0});
    s = Layout(2, 1, 8, PNG_COLOR_TYPE_PALETTE, Bytes({0, 1}));
    s.palette = Bytes({10, 20, 30, 200, 100, 50});
    // One alpha value for two colours: entry 0 becomes fully transparent, and entry 1, beyond the
    // end of the list, counts as opaque (255).
    s.transparency = Bytes({0});
    cases.push_back({"palette with tRNS", s, 4, Bytes({10, 20, 30, 0, 200, 100, 50, 255}), 0});
  }
  // 0xA0 is 10100000 in bits, so the first and third pixels are white and the other six black.
  cases.push_back(
      {"grey of 1 bit", Layout(8, 1, 1, PNG_COLOR_TYPE_GRAY, Bytes({0xA0})), 3,
       Bytes({255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0});
  // 0x1B holds the samples 0, 1, 2 and 3; each is multiplied by 85 so that 3 reaches 255.
  cases.push_back({"grey of 2 bits", Layout(4, 1, 2, PNG_COLOR_TYPE_GRAY, Bytes({0x1B})), 3,
                   Bytes({0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}), 0});
  // Samples 1 and 15 are multiplied by 17, giving 17 and 255.
  cases.push_back({"grey of 4 bits", Layout(2, 1, 4, PNG_COLOR_TYPE_GRAY, Bytes({0x1F})), 3,
                   Bytes({17, 17, 17, 255, 255, 255}), 0});
  cases.push_back({"grey of 8 bits", Layout(2, 1, 8, PNG_COLOR_TYPE_GRAY, Bytes({7, 250})), 3,
                   Bytes({7, 7, 7, 250, 250, 250}), 0});
  cases.push_back({"grey with alpha", Layout(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, Bytes({100, 50})), 4,
                   Bytes({100, 100, 100, 50}), 0});
  // Samples are stored high byte first. The tolerance of 1 admits both ways of reducing them:
  // 0x00FF gives 0 when the low byte is dropped, but 1 when scaled by 1/257 and rounded.
  cases.push_back({"RGB of 16 bits",
                   Layout(2, 1, 16, PNG_COLOR_TYPE_RGB,
                          Bytes({0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x7F, 0x01, 0x02})),
                   3, Bytes({0x12, 0xAB, 0xFF, 0x00, 0x80, 0x01}), 1});
  cases.push_back({"RGBA without bKGD",
                   Layout(2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, Bytes({10, 20, 30, 0, 40, 50, 60, 255})), 4,
                   Bytes({10, 20, 30, 0, 40, 50, 60, 255}), 0});
  {
    PngLayout s = Layout(2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, Bytes({10, 20, 30, 0, 40, 50, 60, 255}));
    // With a background the alpha is blended away, so three channels come out: the transparent
    // pixel takes the background colour and the opaque one keeps its own.
    s.hasBackground = true;
    s.background[0] = 200, s.background[1] = 100, s.background[2] = 0;
    cases.push_back({"RGBA with bKGD", s, 3, Bytes({200, 100, 0, 40, 50, 60}), 0});
    s = Layout(2, 1, 8, PNG_COLOR_TYPE_RGB, Bytes({1, 2, 3, 4, 5, 6}));
    // The pixel equal to this colour gets alpha 0 and the other 255. The new Layout above has
    // already dropped the background of the previous case.
    s.hasTransparentColour = true;
    s.transparentColour[0] = 1, s.transparentColour[1] = 2, s.transparentColour[2] = 3;
    cases.push_back({"RGB with tRNS", s, 4, Bytes({1, 2, 3, 0, 4, 5, 6, 255}), 0});
    // Still the same picture with its transparent colour; adding a background turns four channels
    // into three and the first pixel into 9, 8, 7.
    s.hasBackground = true;
    s.background[0] = 9, s.background[1] = 8, s.background[2] = 7;
    cases.push_back({"RGB with tRNS and bKGD", s, 3, Bytes({9, 8, 7, 4, 5, 6}), 0});
  }
  {
    // A linear file (gamma 1.0) shown on a 2.2 screen is brightened:
    // 255 * (v / 255) ^ (1 / 2.2). Without gAMA nothing is corrected.
    auto corrected = [](int v) { return static_cast<int>(std::lround(255 * std::pow(v / 255.0, 1 / 2.2))); };
    // For example 128 becomes 186, while 0 and 255 stay as they are. The tolerance of 1 allows for
    // the decoder's own rounding.
    PngLayout s = Layout(3, 1, 8, PNG_COLOR_TYPE_RGB, Bytes({128, 0, 255, 64, 32, 16, 200, 10, 1}));
    s.gamma = 1.0;
    cases.push_back({"gAMA 1.0", s, 3,
                     Bytes({corrected(128), 0, 255, corrected(64), corrected(32), corrected(16),
                            corrected(200), corrected(10), corrected(1)}),
                     1});
    s.gamma = 0;
    cases.push_back({"no gAMA", s, 3, Bytes({128, 0, 255, 64, 32, 16, 200, 10, 1}), 0});
  }
  {
    // Neither side is a multiple of 8, so the 8 x 8 interlacing pattern is cut off at the right
    // and bottom edges. Red grows with x and green with y without wrapping (at most 228 and 230),
    // so a pixel put in the wrong place shows.
    PngLayout s = Layout(13, 11, 8, PNG_COLOR_TYPE_RGB, {});
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 13; ++x) {
        s.rows.push_back(static_cast<uint8_t>(x * 19));
        s.rows.push_back(static_cast<uint8_t>(y * 23));
        s.rows.push_back(static_cast<uint8_t>(x * y * 7));
      }
    // Taken in plain row order: interlacing changes only the order in the file, and the decoder
    // must put the pixels back.
    std::vector<uint8_t> expected = s.rows;
    s.interlaced = true;
    cases.push_back({"interlaced", s, 3, expected, 0});
  }
  return cases;
}

TEST_F(PngDecodeTest, EveryFormatComesOutAs8BitRgbOrRgba) {
  for (const FormatCase &c : FormatCases()) {
    SCOPED_TRACE(c.what);
    SetPngResource("Fixture", WritePng(c.layout));
    Decoded d = Decode("Fixture");
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.width, c.layout.width);
    EXPECT_EQ(d.height, c.layout.height);
    EXPECT_EQ(d.channels, c.channels);
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the expected
    // size.
    ASSERT_EQ(d.pixels.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(d.pixels[i], c.expected[i], c.tolerance) << "byte " << i;
  }
}

// Start-up decodes straight into the DIB: the same pixels as the decoded
// image, in BGR rows padded to four bytes (24-bit), or BGRA rows (32-bit)
// for a picture that keeps its alpha.
TEST_F(PngDecodeTest, TheDibThatStartUpDrawsHoldsTheDecodedImage) {
  for (const FormatCase &c : FormatCases()) {
    SCOPED_TRACE(c.what);
    SetPngResource("Fixture", WritePng(c.layout));
    Decoded d = Decode("Fixture");
    ASSERT_EQ(d.ok, 1);
    // This block is not freed here, unlike one from BuildDib, which its caller frees.
    BYTE *dib = nullptr;
    int width = -1, height = -1;
    ASSERT_EQ(PngLoadDib("Fixture", &dib, &width, &height), PNG_DRAWN);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(width, d.width);
    EXPECT_EQ(height, d.height);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, d.width);
    // A negative height marks a top-down DIB, which is why row y is looked for at y * stride
    // below, with no flipping.
    EXPECT_EQ(h.biHeight, -d.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8 * d.channels);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    // Rounds 24-bit rows up to a multiple of four: 13 pixels are 39 bytes, padded to 40. Rows of
    // 32 bits need no padding.
    size_t stride = d.channels == 3 ? (3 * d.width + 3) / 4 * 4 : 4 * d.width;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        const uint8_t *rgb = &d.pixels[(static_cast<size_t>(y) * d.width + x) * d.channels];
        const BYTE *bgr = dib + 40 + y * stride + x * d.channels;
        EXPECT_EQ(bgr[0], rgb[2]) << x << "," << y;
        EXPECT_EQ(bgr[1], rgb[1]) << x << "," << y;
        EXPECT_EQ(bgr[2], rgb[0]) << x << "," << y;
      }
  }
}

TEST_F(PngDecodeTest, ADibDecodeFailsCleanly) {
  std::vector<uint8_t> truncated = GoodBytes();
  // The closing IEND chunk takes 12 bytes, so cutting 30 also removes 18 bytes of what comes
  // before it.
  truncated.resize(truncated.size() - 30);
  SetPngResource("Cut", truncated);
  for (const char *name : {"NoSuchPicture", "Cut"}) {
    SCOPED_TRACE(name);
    BYTE *dib = nullptr;
    // Starting from -1 shows that a failure sets both sizes to 0 and does not merely leave them
    // alone.
    int width = -1, height = -1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PngLoadDib(name, &dib, &width, &height), PNG_NO_PICTURE);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dib, nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
  }
}

TEST_F(PngDecodeTest, AlphaIsCompositedOverTheFilesBackground) {
  // Alpha 128 of 255 leaves about half of the red, 128, and lets through 127 of the blue
  // background. Green is 0 in both, so it is compared exactly.
  PngLayout s = Layout(1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, Bytes({255, 0, 0, 128}));
  s.hasBackground = true;
  s.background[0] = 0, s.background[1] = 0, s.background[2] = 255;
  SetPngResource("Half", WritePng(s));
  Decoded d = Decode("Half");
  ASSERT_EQ(d.ok, 1);
  ASSERT_EQ(d.channels, 3);
  EXPECT_NEAR(d.pixels[0], 128, 2);
  EXPECT_EQ(d.pixels[1], 0);
  EXPECT_NEAR(d.pixels[2], 127, 2);
}

TEST_F(PngDecodeTest, NamesAreLookedUpWithoutRegardToCase) {
  // The stored name has mixed case and is asked for in all lower and all upper case, so folding
  // only one side would not be enough.
  SetPngResource("QiPan", WritePng(Layout(1, 1, 8, PNG_COLOR_TYPE_GRAY, Bytes({9}))));
  EXPECT_EQ(Decode("qipan").ok, 1);
  EXPECT_EQ(Decode("QIPAN").ok, 1);
}

// A good 16 x 16 RGB picture, and the chunks by which to spoil it.
std::vector<uint8_t> GoodBytes() {
  PngLayout s = Layout(16, 16, 8, PNG_COLOR_TYPE_RGB, std::vector<uint8_t>(16 * 16 * 3));
  // The values wrap at 256, and as 37 is odd, all 256 byte values occur before the sequence
  // repeats.
  for (size_t i = 0; i < s.rows.size(); ++i) s.rows[i] = static_cast<uint8_t>(i * 37);
  return WritePng(s);
}

// Returns the offset of the chunk's length field, so its type is at +4 and its data at +8, or npos
// if there is none. The walk starts after the 8-byte signature and steps over length, type, data
// and checksum, 12 bytes more than the data.
size_t FindChunk(const std::vector<uint8_t> &png, const char *type) {
  for (size_t i = 8; i + 8 <= png.size();) {
    uint32_t length = (png[i] << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
    if (std::memcmp(&png[i + 4], type, 4) == 0) return i;
    i += 12 + length;
  }
  return std::string::npos;
}

TEST_F(PngDecodeTest, BadInputFailsCleanlyAndTheNextDecodeWorks) {
  std::vector<uint8_t> good = GoodBytes();
  std::vector<uint8_t> damaged = good;
  size_t idat = FindChunk(damaged, "IDAT");
  ASSERT_NE(idat, std::string::npos);
  // Data starts at +8, so this changes its third byte.
  damaged[idat + 10] ^= 0x55;  // the chunk's checksum no longer matches
  // Keeps the chunk's length and type and at most 12 bytes after them.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + idat + 20);
  std::vector<uint8_t> badHeader = good;
  // Offset 8 is the top byte of the width, so 16 becomes 0x80000010, above the 2^31 - 1 that PNG
  // allows.
  badHeader[FindChunk(good, "IHDR") + 8] = 0x80;  // width far beyond any limit

  struct BadCase {
    const char *what;
    bool present;
    std::vector<uint8_t> bytes;
    bool libpngReports;  // the failure comes from inside libpng
  };
  const BadCase cases[] = {
      {"missing resource", false, {}, false},
      {"empty resource", true, {}, false},
      {"not a PNG", true, Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}), false},
      {"only 7 signature bytes", true, std::vector<uint8_t>(good.begin(), good.begin() + 7), false},
      {"damaged chunk", true, damaged, true},
      {"truncated file", true, truncated, true},
      {"impossible header", true, badHeader, true},
  };
  SetPngResource("Good", good);
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.present) SetPngResource("Bad", c.bytes);
    BYTE *held = static_cast<BYTE *>(std::malloc(64));  // a previous image, to be released
    ::testing::internal::CaptureStderr();
    Decoded d = Decode(c.present ? "Bad" : "NoSuchPicture", held);
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.ok, 0);
    EXPECT_TRUE(d.pixels.empty()) << "the image pointer must be null after a failure";
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
    // Compared both ways: libpng's message must appear for the cases marked so, and must not
    // appear for those refused before libpng complains.
    EXPECT_EQ(errors.find("libpng error: ") != std::string::npos, c.libpngReports) << errors;
    // Checked in each turn as well as in TearDown, so that a file left behind is blamed on the
    // right case.
    EXPECT_EQ(FilesLeft(), std::vector<std::string>{});

    // A decode that fails inside libpng must leave nothing that disturbs the next one.
    Decoded after = Decode("Good");
    ASSERT_EQ(after.ok, 1);
    EXPECT_EQ(after.width, 16);
    EXPECT_EQ(after.channels, 3);
    // Byte 51 is the red of the second pixel in the second row: 51 * 37 = 1887, which is 95 in a
    // byte.
    EXPECT_EQ(after.pixels[3 * 17], static_cast<uint8_t>(3 * 17 * 37));
    // Also removes the bad picture, so the good one has to be registered again for the next turn.
    ClearPngResources();
    SetPngResource("Good", good);
  }
}

// The stride limits of the DIB code: the widest picture whose strides fit
// 16 bits decodes; one pixel more is refused.
TEST_F(PngDecodeTest, PicturesWhoseStridesDoNotFit16BitsAreRefused) {
  struct WideCase {
    int width;
    int colourType;
    int ok;
  };
  // 21844 RGB pixels take 65532 bytes, while 21845 take 65535, which pads to 65536 and no longer
  // fits. With alpha the step is from 65532 to 65536.
  const WideCase cases[] = {{21844, PNG_COLOR_TYPE_RGB, 1},
                            {21845, PNG_COLOR_TYPE_RGB, 0},
                            {16383, PNG_COLOR_TYPE_RGB_ALPHA, 1},
                            {16384, PNG_COLOR_TYPE_RGB_ALPHA, 0}};
  for (const WideCase &c : cases) {
    SCOPED_TRACE(c.width);
    PngLayout s = Layout(c.width, 1, 8, c.colourType, {});
    // RowBytes works from the layout, so the rows can be sized only after the width and colour
    // type are set.
    s.rows.assign(RowBytes(s), 0x5A);
    SetPngResource("Wide", WritePng(s));
    ::testing::internal::CaptureStderr();
    Decoded d = Decode("Wide");
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.ok, c.ok) << errors;
    EXPECT_EQ(d.pixels.empty(), c.ok == 0);
  }
}

BITMAPINFOHEADER Header(const BYTE *dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  return h;
}

TEST_F(PngDecodeTest, DibRowsAreBgrPaddedToFourBytes) {
  struct StrideCase {
    int width;
    int stride;
  };
  // Rows of 3 and 63 bytes each need one byte of padding; 1944 is already a multiple of four and
  // needs none.
  for (StrideCase c : {StrideCase{1, 4}, StrideCase{21, 64}, StrideCase{648, 1944}}) {
    SCOPED_TRACE(c.width);
    PngLayout s = Layout(c.width, 3, 8, PNG_COLOR_TYPE_RGB, {});
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) {
        s.rows.push_back(static_cast<uint8_t>(x));
        s.rows.push_back(static_cast<uint8_t>(y * 50));
        s.rows.push_back(static_cast<uint8_t>(x + y));
      }
    SetPngResource("Row", WritePng(s));
    Decoded d = Decode("Row");
    ASSERT_EQ(d.ok, 1);

    BYTE *dib = nullptr;
    BYTE *pixels = nullptr;
    ASSERT_EQ(
        BuildDib(nullptr, &dib, &pixels, d.width, d.height, d.pixels.data(), d.width, d.height, d.channels),
        1);
    ASSERT_NE(dib, nullptr);
    // The pixels follow the 40-byte header directly, with no colour table between.
    EXPECT_EQ(pixels, dib + 40);
    BITMAPINFOHEADER h = Header(dib);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, -3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    // The OR is 0 only if every one of these fields is 0.
    EXPECT_EQ(h.biSizeImage | h.biXPelsPerMeter | h.biYPelsPerMeter | h.biClrUsed | h.biClrImportant, 0u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) {
        const BYTE *p = pixels + y * c.stride + 3 * x;
        ASSERT_EQ(p[0], static_cast<uint8_t>(x + y)) << x << "," << y;
        ASSERT_EQ(p[1], static_cast<uint8_t>(y * 50)) << x << "," << y;
        ASSERT_EQ(p[2], static_cast<uint8_t>(x)) << x << "," << y;
      }
    std::free(dib);
  }
}

TEST(CopyImageToDib, CentresClipsDropsAlphaAndLeavesPaddingAlone) {
  // A 2 x 2 RGBA image centred in 5 x 4: placed at (1, 1).
  const BYTE image[] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
  const int stride = 16;  // 15 bytes of pixels, 1 of padding
  // The filler marks bytes that the copy must not touch: the padding and the pixels around the
  // image.
  std::vector<BYTE> rows(stride * 4, 0xEE);
  // The offsets are (5 - 2) / 2 = 1 and (4 - 2) / 2 = 1. Each pixel is turned round, 1, 2, 3 to 3,
  // 2, 1, and its alpha of 99 is dropped.
  CopyImageToDib(rows.data(), 5, 4, image, 2, 2, 4);
  auto at = [&](int x, int y) {
    return std::vector<BYTE>(&rows[y * stride + 3 * x], &rows[y * stride + 3 * x + 3]);
  };
  EXPECT_EQ(at(1, 1), (std::vector<BYTE>{3, 2, 1}));
  EXPECT_EQ(at(2, 1), (std::vector<BYTE>{6, 5, 4}));
  EXPECT_EQ(at(1, 2), (std::vector<BYTE>{9, 8, 7}));
  EXPECT_EQ(at(2, 2), (std::vector<BYTE>{12, 11, 10}));
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(rows[y * stride + 15], 0xEE) << "padding of row " << y;
    for (int x = 0; x < 5; ++x)
      if (!((x == 1 || x == 2) && (y == 1 || y == 2))) {
        EXPECT_EQ(at(x, y), (std::vector<BYTE>{0xEE, 0xEE, 0xEE}));
      }
  }

  // An image larger than the target starts at (0, 0) and is cut off.
  const BYTE big[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9};
  std::vector<BYTE> small(4 * 1, 0xEE);
  // Centring would start at -1, so the start is held at 0: the pixel written is the image's first,
  // 1, and not its middle one, 5.
  CopyImageToDib(small.data(), 1, 1, big, 3, 3, 3);
  EXPECT_EQ(small, (std::vector<BYTE>{1, 1, 1, 0xEE}));
}

// The same two pointers go through every call without a free between, because BuildDib releases
// the block it is handed. The first pointer must therefore start as null.
TEST(BuildDib, FillsMidGreyAndRefusesSizesBeyondItsStrides) {
  BYTE *dib = nullptr;
  BYTE *pixels = nullptr;
  // Without an image only the grey fill is left. Rows of 9 bytes are padded to 12, and only the 9
  // are compared.
  ASSERT_EQ(BuildDib(nullptr, &dib, &pixels, 3, 2, nullptr, 0, 0, 3), 1);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pixels[y * 12 + i], 127);

  // A smaller image sits in the middle of the grey.
  const BYTE image[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(BuildDib(nullptr, &dib, &pixels, 5, 4, image, 2, 2, 3), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const BYTE *p = pixels + y * 16 + 3 * x;
      bool inside = (x == 1 || x == 2) && (y == 1 || y == 2);
      // The first byte of a DIB pixel is blue, the third of the image's pixel: at (1, 1) that is
      // image[2] = 3, at (2, 1) image[5] = 6.
      int first = inside ? image[((y - 1) * 2 + (x - 1)) * 3 + 2] : 127;
      EXPECT_EQ(p[0], first) << x << "," << y;
    }

  // A second call releases the first block; a refused size leaves none.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BuildDib(nullptr, &dib, &pixels, 21845, 1, nullptr, 0, 0, 3), 0);
  std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(dib, nullptr);
  EXPECT_NE(shown.find("Error in displaying the PNG image"), std::string::npos) << shown;
  // Starts from the null pointer the refusal left, and shows that the width just below the limit
  // is still accepted.
  ASSERT_EQ(BuildDib(nullptr, &dib, &pixels, 21844, 1, nullptr, 0, 0, 3), 1);
  EXPECT_EQ(Header(dib).biWidth, 21844);
  std::free(dib);
}

}  // namespace
