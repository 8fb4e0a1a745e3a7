// The game's resources as the program sees them: every resource of the
// script, found by name and type, in exactly the size and format the game
// relies on; and the look-up calls they are read with. The same on both
// systems: on Windows, windres's resources through the system's calls.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/png_resource.h"
#include "platform.h"
#include "ui/pictures.h"
#include "ui/title.h"

namespace {

struct Resource {
  const BYTE *data = nullptr;
  DWORD size = 0;
};

Resource Find(LPCSTR name, LPCSTR type) {
  Resource r;
  HRSRC found = FindResourceA(nullptr, name, type);
  if (!found) return r;
  r.size = SizeofResource(nullptr, found);
  r.data = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, found)));
  return r;
}

unsigned Word(const BYTE *p) { return p[0] | (p[1] << 8); }
uint32_t Dword(const BYTE *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t BigDword(const BYTE *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A decoded picture, 3 bytes a pixel.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<BYTE> pixels;
  const BYTE *At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
  bool White(int x, int y) const { return At(x, y)[0] == 255 && At(x, y)[1] == 255 && At(x, y)[2] == 255; }
  bool Black(int x, int y) const { return At(x, y)[0] == 0 && At(x, y)[1] == 0 && At(x, y)[2] == 0; }
};

Rgb Load(const char *name) {
  Rgb out;
  BYTE *image = nullptr;
  int channels = 0;
  if (PngLoadResource(name, &image, &out.width, &out.height, &channels) && channels == 3)
    out.pixels.assign(image, image + static_cast<size_t>(out.width) * out.height * 3);
  std::free(image);
  return out;
}

TEST(GameResources, EveryPictureIsAPngOfItsExactSize) {
  for (const Picture &p : PICTURES) {
    SCOPED_TRACE(p.name);
    Resource r = Find(p.name, "PNG");
    ASSERT_NE(r.data, nullptr);
    ASSERT_GT(r.size, 33u);
    EXPECT_EQ(std::memcmp(r.data, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(r.data + 12, "IHDR", 4), 0);
    EXPECT_EQ(BigDword(r.data + 16), static_cast<uint32_t>(p.width));
    EXPECT_EQ(BigDword(r.data + 20), static_cast<uint32_t>(p.height));
    Rgb decoded = Load(p.name);
    EXPECT_EQ(decoded.width, p.width);
    EXPECT_EQ(decoded.height, p.height);
    EXPECT_FALSE(decoded.pixels.empty()) << "does not decode to opaque RGB";
  }
}

// Masked pictures are drawn with MERGEPAINT then SRCAND: the mask must be
// pure black and white, and the picture pure white wherever the mask is.
TEST(GameResources, MasksAndTheirPicturesAgree) {
  const char *pairs[][2] = {
      {"QiZiPlay", "QiZiPlayMask"}, {"SelectGreen", "SelectGreenMask"}, {"SelectRed", "SelectRedMask"}};
  for (auto &pair : pairs) {
    SCOPED_TRACE(pair[0]);
    Rgb picture = Load(pair[0]), mask = Load(pair[1]);
    ASSERT_FALSE(picture.pixels.empty());
    ASSERT_FALSE(mask.pixels.empty());
    int opaque = 0;
    for (int y = 0; y < mask.height; ++y)
      for (int x = 0; x < mask.width; ++x) {
        ASSERT_TRUE(mask.Black(x, y) || mask.White(x, y)) << x << "," << y;
        if (mask.White(x, y)) {
          ASSERT_TRUE(picture.White(x, y)) << x << "," << y;
        } else {
          ++opaque;
        }
      }
    EXPECT_GT(opaque, 0);
  }
}

// Every stone is a disc centred in its 25 x 25 square, so that a stone
// drawn at (31 + 28x, 65 + 28y) sits on the crossing of its point.
TEST(GameResources, StonesAreCentredDiscs) {
  Rgb mask = Load("QiZiPlayMask");
  ASSERT_EQ(mask.width, 400);
  for (int p = 0; p < 16; ++p) {
    SCOPED_TRACE(p + 1);
    int left = 25, right = -1, top = 25, bottom = -1;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 25; ++x)
        if (mask.Black(p * 25 + x, y)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
          EXPECT_TRUE(mask.Black(p * 25 + 24 - x, y) && mask.Black(p * 25 + x, 24 - y)) << "not symmetric";
        }
    EXPECT_EQ(left + right, 24);
    EXPECT_EQ(top + bottom, 24);
    EXPECT_GE(right - left + 1, 21) << "stone too small to read on the board";
  }
}

TEST(GameResources, BoardCrossingsLieOnTheStonesCentres) {
  Rgb board = Load("QiPan");
  ASSERT_EQ(board.width, 431);
  auto dark = [&](int x, int y) {
    const BYTE *p = board.At(x, y);
    return p[0] + p[1] + p[2] < 3 * 110;
  };
  for (int gy = 0; gy < 15; ++gy)
    for (int gx = 0; gx < 15; ++gx) {
      int x = 18 + 28 * gx, y = 22 + 28 * gy;
      // The crossing and the lines through it are dark; the wood half a
      // square away is not.
      int sx = gx < 14 ? 1 : -1, sy = gy < 14 ? 1 : -1;  // towards the board's inside
      EXPECT_TRUE(dark(x, y) && dark(x + 5 * sx, y) && dark(x, y + 5 * sy)) << gx << "," << gy;
      EXPECT_FALSE(dark(x + 14 * sx, y + 14 * sy)) << gx << "," << gy;
    }
}

// The frame of wood is as wide on every side of the grid: the picture's
// pixels that differ from the background under it are the board, and the
// grid's outer crossings (18, 22) and (410, 414) lie in its middle.
TEST(GameResources, BoardGridIsCentredInItsFrame) {
  Rgb board = Load("QiPan"), main = Load("Main");
  ASSERT_EQ(board.width, 431);
  ASSERT_EQ(main.width, 648);
  int left = board.width, right = -1, top = board.height, bottom = -1;
  for (int y = 0; y < board.height; ++y)
    for (int x = 0; x < board.width; ++x)
      if (std::memcmp(board.At(x, y), main.At(25 + x, 55 + y), 3) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  const int gridLeft = 18, gridTop = 22, gridRight = 18 + 28 * 14, gridBottom = 22 + 28 * 14;
  EXPECT_EQ(gridLeft - left, right - gridRight) << "wood left and right of the grid";
  EXPECT_EQ(gridTop - top, bottom - gridBottom) << "wood above and below the grid";
  EXPECT_GE(gridTop - top, 14) << "a frame too narrow for the edge stones";
}

// The help window shows rows s + 45 to s + 279 of the picture: the text
// fills rows 280 to 2105, so it scrolls in at once and is gone before the
// offset starts again after 2220.
TEST(GameResources, HelpTextFillsItsRows) {
  Rgb help = Load("JieShao");
  ASSERT_EQ(help.height, 2400);
  int firstInk = -1, lastInk = -1;
  for (int y = 0; y < help.height; ++y)
    for (int x = 0; x < help.width; ++x)
      if (!help.White(x, y)) {
        if (firstInk < 0) firstInk = y;
        lastInk = y;
        break;
      }
  EXPECT_EQ(firstInk, 280);
  EXPECT_EQ(lastInk, 2105);
}

TEST(GameResources, ClickIsStereoMsAdpcmOf1192Bytes) {
  Resource r = Find("CLICK", "WAVE");
  ASSERT_NE(r.data, nullptr);
  ASSERT_EQ(r.size, 1192u);
  EXPECT_EQ(std::memcmp(r.data, "RIFF", 4), 0);
  EXPECT_EQ(Dword(r.data + 4), 1192u - 8);
  EXPECT_EQ(std::memcmp(r.data + 8, "WAVEfmt ", 8), 0);
  const BYTE *fmt = r.data + 20;
  EXPECT_EQ(Word(fmt), 2u);  // WAVE_FORMAT_ADPCM
  EXPECT_EQ(Word(fmt + 2), 2u);
  EXPECT_EQ(Dword(fmt + 4), 22050u);
  EXPECT_EQ(Word(fmt + 14), 4u);
}

TEST(GameResources, IconHasItsTwoSixteenColourImages) {
  Resource group = Find(MAKEINTRESOURCEA(ICON_ID), RT_GROUP_ICON);
  ASSERT_NE(group.data, nullptr);
  ASSERT_GE(group.size, 6u);
  EXPECT_EQ(Word(group.data), 0u);
  EXPECT_EQ(Word(group.data + 2), 1u);
  ASSERT_EQ(Word(group.data + 4), 2u);
  ASSERT_EQ(group.size, 6u + 2 * 14);
  std::set<int> sizes;
  for (int i = 0; i < 2; ++i) {
    const BYTE *e = group.data + 6 + 14 * i;
    int side = e[0];
    sizes.insert(side);
    EXPECT_EQ(e[1], side);
    EXPECT_EQ(e[2], 16);         // colours
    EXPECT_EQ(Word(e + 6), 4u);  // bits per pixel
    Resource image = Find(MAKEINTRESOURCEA(Word(e + 12)), RT_ICON);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(image.size, Dword(e + 8));
    EXPECT_EQ(Dword(image.data), 40u);
    EXPECT_EQ(static_cast<int>(Dword(image.data + 4)), side);
    EXPECT_EQ(static_cast<int>(Dword(image.data + 8)), 2 * side);
    EXPECT_EQ(Word(image.data + 14), 4u);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32}));
}

TEST(GameResources, CursorIs32By32In256ColoursWithItsHotSpot) {
  Resource group = Find("#129", RT_GROUP_CURSOR);
  ASSERT_NE(group.data, nullptr);
  ASSERT_EQ(group.size, 6u + 14);
  EXPECT_EQ(Word(group.data + 2), 2u);
  EXPECT_EQ(Word(group.data + 4), 1u);
  const BYTE *e = group.data + 6;
  EXPECT_EQ(Word(e), 32u);
  EXPECT_EQ(Word(e + 2), 64u);
  Resource image = Find(MAKEINTRESOURCEA(Word(e + 12)), RT_CURSOR);
  ASSERT_NE(image.data, nullptr);
  EXPECT_EQ(image.size, Dword(e + 8));
  EXPECT_EQ(Word(image.data), 3u);      // hot spot x
  EXPECT_EQ(Word(image.data + 2), 1u);  // hot spot y
  const BYTE *header = image.data + 4;
  EXPECT_EQ(Dword(header), 40u);
  EXPECT_EQ(Dword(header + 4), 32u);
  EXPECT_EQ(Dword(header + 8), 64u);
  EXPECT_EQ(Word(header + 14), 8u);
}

// The pictures' decoded pixels, as they were when their encoding was last
// changed (FNV-1a over the RGB rows): how a picture is stored may change
// for the sake of start-up, what it shows may not without a new table.
struct PictureHash {
  const char *name;
  uint64_t rgb;
};
constexpr PictureHash PICTURE_HASHES[] = {
    {"Main", 0x0af46257b40e9660ull},
    {"ButtonCloseRed", 0xa1c47ed06c10c298ull},
    {"ButtonCloseGreen", 0xb26181d170a8aa4eull},
    {"QiPan", 0x95b144e756546192ull},
    {"ButtonStartDark", 0x2049d2834013c4d6ull},
    {"ButtonOptionDark", 0xb3d4b31a284b01eaull},
    {"ButtonHelpDark", 0xd9be36735e1e1fe1ull},
    {"ButtonCloseDark", 0xe402128c5b9d047cull},
    {"ButtonStartLight", 0xf460d0cda3510480ull},
    {"ButtonOptionLight", 0x04dc9b8a51dda985ull},
    {"ButtonHelpLight", 0x48c218de8301fd3dull},
    {"ButtonCloseLight", 0x4cba685e54c6b63eull},
    {"OptionCaption", 0x3bed36c113ab4d30ull},
    {"ReturnLight", 0x6a05fb3775474bcfull},
    {"ReturnDark", 0xfa55b31b93d6c8d5ull},
    {"Modal", 0x9a4ef257023d9095ull},
    {"Hard", 0xa03caee16fef30c3ull},
    {"Net", 0xada25a493a16262dull},
    {"QiZi", 0x4d9ff6b9405fba86ull},
    {"Modal1", 0x6df21504eaccdccbull},
    {"Modal2", 0x92aff123210e325cull},
    {"Modal3", 0xf81d50b84e683326ull},
    {"Modal11", 0xb90b88fb04933760ull},
    {"Modal22", 0x2ce8adf58d85f496ull},
    {"Modal33", 0xe7e28a0d55756c79ull},
    {"Hard1", 0x831c43366d3385caull},
    {"Hard2", 0xf3b88cf108f778b9ull},
    {"Hard3", 0x2aa4eb128a65c4cbull},
    {"Hard11", 0x6f9a1f6175c6803cull},
    {"Hard22", 0x8074c83767506573ull},
    {"Hard33", 0xe968a130de3a75d4ull},
    {"Net1", 0xf32876809aa104f7ull},
    {"Net2", 0xa96c00cd8cf52c9dull},
    {"Net3", 0xa3b0effad1194ffcull},
    {"Net11", 0x0f914bf4813aa195ull},
    {"Net22", 0xd204eefc6a74abc4ull},
    {"Net33", 0xee0c426f0381dc01ull},
    {"OptionButton", 0xf810ce7f7df8779cull},
    {"SelectGreen", 0x259b1ea56ab52d03ull},
    {"SelectGreenMask", 0x62b64fa7aa08cb5eull},
    {"SelectRed", 0x262c2630912cce36ull},
    {"SelectRedMask", 0x62b64fa7aa08cb5eull},
    {"QiZiPlay", 0xfeeaa969de4a7114ull},
    {"QiZiPlayMask", 0x50bc574e6043c985ull},
    {"Message", 0x06e6cfafd2a2f24dull},
    {"ButtonStopDark", 0x9939ac7e39c36d43ull},
    {"ButtonStopLight", 0x49cb01dbfd8ce355ull},
    {"JieShao", 0xd5dd243cc6859114ull},
    {"Help", 0xfa21f4cbaeb7fc20ull},
    {"ExitMsg", 0xd2edd8bd7f907f70ull},
    {"OkA", 0x3f9bfa22da115750ull},
    {"OKB", 0x5803b704c7dbceb1ull},
    {"CancelA", 0xf2fc158b3330c5d9ull},
    {"CancelB", 0x5cadef7252538fc3ull},
    {"CloseA", 0x8054dfefaf14448bull},
    {"CloseB", 0x3fdd724f3c3899fcull},
    {"Hard4", 0x381424d560d20e34ull},
    {"Hard44", 0x5035d66003df5630ull},
    {"ZhuangTai", 0x10829643caa62ad8ull},
    {"XianShou", 0x36a7b1bc5cfbaaf3ull},
    {"XianShou1", 0xfd1c48f7439361f9ull},
    {"XianShou2", 0xb16b4f143857526cull},
    {"XianShou11", 0xedee29ae9a95402aull},
    {"XianShou22", 0x170f4c1059707053ull},
};
static_assert(sizeof PICTURE_HASHES / sizeof PICTURE_HASHES[0] == PICTURE_COUNT, "a hash for every picture");

uint64_t Fnv1a(const BYTE *bytes, size_t count) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

// Both ways a picture is decoded give the same pixels as before: its own
// RGB rows, and the DIB that start-up draws (B, G, R, rows padded to four
// bytes), which takes shortcuts of its own (no swap for grey pictures).
TEST(GameResources, PicturesDecodeToTheirKnownPixels) {
  for (int i = 0; i < PICTURE_COUNT; ++i) {
    const Picture &p = PICTURES[i];
    SCOPED_TRACE(p.name);
    ASSERT_STREQ(PICTURE_HASHES[i].name, p.name);
    Rgb decoded = Load(p.name);
    ASSERT_FALSE(decoded.pixels.empty());
    EXPECT_EQ(Fnv1a(decoded.pixels.data(), decoded.pixels.size()), PICTURE_HASHES[i].rgb);

    BYTE *dib = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(PngLoadDib(p.name, &dib, &width, &height), PNG_DRAWN);
    ASSERT_EQ(width, decoded.width);
    ASSERT_EQ(height, decoded.height);
    const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(dib);
    ASSERT_EQ(header->biBitCount, 24);
    size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    const BYTE *rows = dib + header->biSize;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const BYTE *bgr = rows + y * stride + 3 * static_cast<size_t>(x);
        const BYTE *rgb = decoded.At(x, y);
        ASSERT_TRUE(bgr[0] == rgb[2] && bgr[1] == rgb[1] && bgr[2] == rgb[0]) << x << "," << y;
      }
  }
}

TEST(ResourceLookup, FollowsWin32Rules) {
  EXPECT_NE(FindResourceA(nullptr, "main", "png"), nullptr);
  EXPECT_NE(FindResourceA(GetModuleHandleA(nullptr), "OKB", "Png"), nullptr);
  EXPECT_NE(FindResourceA(nullptr, "okb", "PNG"), FindResourceA(nullptr, "OkA", "PNG"));
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(107), RT_GROUP_ICON),
            FindResourceA(nullptr, "#107", MAKEINTRESOURCEA(14)));

  SetLastError(0);
  EXPECT_EQ(FindResourceA(nullptr, "NoSuchPicture", "PNG"), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);  // ERROR_RESOURCE_NAME_NOT_FOUND
  EXPECT_EQ(FindResourceA(nullptr, "Main", "GIF"), nullptr);
  EXPECT_EQ(GetLastError(), 1813u);  // ERROR_RESOURCE_TYPE_NOT_FOUND
  EXPECT_EQ(FindResourceA(nullptr, "107", RT_GROUP_ICON), nullptr) << "a name is not a number";
  EXPECT_EQ(FindResourceA(nullptr, "Main", RT_ICON), nullptr);

  HRSRC click = FindResourceA(nullptr, "click", "wave");
  ASSERT_NE(click, nullptr);
  HGLOBAL data = LoadResource(nullptr, click);
  EXPECT_EQ(LockResource(data), static_cast<LPVOID>(data));
  EXPECT_EQ(SizeofResource(nullptr, click), 1192u);
}

}  // namespace
