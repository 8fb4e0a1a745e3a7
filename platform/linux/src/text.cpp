// Text: GBK to and from UTF-8 (iconv), the fonts (a CJK face found through
// fontconfig, drawn by SDL2_ttf) and drawing GBK strings into a context.
//
// Glyphs are rendered once into coverage masks and blended in the text
// colour, so the edit boxes can measure and draw character by character with
// the same advances and their carets and wrapping agree with what is drawn.
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "layer.h"

namespace layer {

namespace {

// Gives an empty string if iconv does not know the pair of encodings. Bytes that cannot be
// converted are dropped, with no mark in the result.
std::string Convert(const char *to, const char *from, const std::string &in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  // Four bytes out for each byte in covers the worst case used here, a single byte becoming one
  // UTF-32 unit. Four bytes of GBK (two Chinese characters) get 24 bytes of room, use 6 as UTF-8,
  // and the resize below cuts the rest.
  std::string out(in.size() * 4 + 8, '\0');
  char *src = const_cast<char *>(in.data());
  size_t srcLeft = in.size();
  char *dst = &out[0];
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // iconv moves src and dst past what it has converted even when it fails, so after an error src
    // stands at the offending byte and the next round resumes there.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
    if (errno == E2BIG) break;
    // An invalid or cut sequence: skip one byte and go on.
    src++;
    srcLeft--;
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

// One rendered character: coverage holds width * height bytes, row by row, from 0 (clear) to 255
// (solid). The advance moves the pen and may differ from the width; a space has an advance but no
// coverage.
struct Glyph {
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
};

}  // namespace

struct Font : GdiObject {
  Font() : GdiObject(ObjType::Font) {}
  TTF_Font *ttf = nullptr;
  // Says that opening was tried, not that it worked: ttf stays null when no face could be opened.
  bool opened = false;
  int pixels = 12;
  // An estimate until FontOf opens the face and puts its real height here.
  int lineHeight = 14;
  // Filled by GlyphOf. References to elements of an unordered_map survive later insertions, so
  // GlyphOf can return them.
  std::unordered_map<uint32_t, Glyph> glyphs;
};

namespace {

std::string fontFile;

const std::string &FindFontFile() {
  static bool looked = false;
  if (looked) return fontFile;
  // Set before the search, so a failed one is not repeated; the path then stays empty.
  looked = true;
  if (!FcInit()) return fontFile;
  // The game's texts are Simplified Chinese: ask for a face that covers them.
  FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("WenQuanYi Micro Hei:lang=zh-cn"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcChar8 *file = nullptr;
  // The string belongs to the match, so it is copied before the match is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    fontFile = reinterpret_cast<char *>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return fontFile;
}

// Every device context starts with the system font, but the first frame
// shows no text: the face is looked up and opened when text first needs it
// (fontconfig's start alone was a tenth of start-up).
Font *MakeFont(int pixels) {
  auto *f = new Font;
  f->stock = true;
  f->pixels = pixels;
  f->lineHeight = pixels + 2;
  RegisterObject(f);
  return f;
}

Font *FontOf(HFONT handle) {
  auto *f = static_cast<Font *>(LookupObject(handle, ObjType::Font));
  // A handle that names no font falls back to the system font, so callers get a usable Font
  // without checking.
  if (!f) f = static_cast<Font *>(static_cast<void *>(SystemFont()));
  if (!f->opened) {
    // Set first, so that a face that fails to open is not tried again on every call.
    f->opened = true;
    if ((TTF_WasInit() || TTF_Init() == 0) && !FindFontFile().empty()) {
      f->ttf = TTF_OpenFont(fontFile.c_str(), f->pixels);
      if (f->ttf) {
        TTF_SetFontHinting(f->ttf, TTF_HINTING_NORMAL);
        f->lineHeight = TTF_FontHeight(f->ttf);
      }
    }
  }
  return f;
}

// Renders a character on its first use and afterwards returns the kept copy. A glyph that fails to
// render is kept too, with no coverage, so it takes up its advance but draws nothing.
const Glyph &GlyphOf(Font *f, uint32_t cp) {
  auto it = f->glyphs.find(cp);
  if (it != f->glyphs.end()) return it->second;
  Glyph g;
  if (f->ttf) {
    int minx, maxx, miny, maxy, advance;
    if (TTF_GlyphMetrics32(f->ttf, cp, &minx, &maxx, &miny, &maxy, &advance) == 0) g.advance = advance;
    SDL_Surface *s =
        cp > ' ' ? TTF_RenderGlyph32_Blended(f->ttf, cp, SDL_Color{255, 255, 255, 255}) : nullptr;
    if (s) {
      // The glyph is rendered white and only its alpha is kept, so one mask serves every text
      // colour. This format puts alpha in the top byte, where the shift by 24 finds it.
      SDL_Surface *argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s);
      if (argb) {
        g.width = argb->w;
        g.height = argb->h;
        g.coverage.resize(size_t(g.width) * g.height);
        SDL_LockSurface(argb);
        for (int y = 0; y < g.height; y++) {
          auto *row = reinterpret_cast<const uint32_t *>(static_cast<uint8_t *>(argb->pixels) +
                                                         size_t(y) * argb->pitch);
          for (int x = 0; x < g.width; x++) g.coverage[size_t(y) * g.width + x] = uint8_t(row[x] >> 24);
        }
        SDL_UnlockSurface(argb);
        SDL_FreeSurface(argb);
      }
    }
  } else {
    // At 12 pixels, ASCII gets 6 and everything else 12.
    g.advance = cp < 0x80 ? f->pixels / 2 : f->pixels;  // no font: keep widths sensible
  }
  return f->glyphs.emplace(cp, std::move(g)).first->second;
}

}  // namespace

std::string GbkToUtf8(const std::string &gbk) { return Convert("UTF-8", "GBK", gbk); }
std::string Utf8ToGbk(const std::string &utf8) { return Convert("GBK", "UTF-8", utf8); }

// A lead byte at the very end of the text counts as a character of one byte, so loops that step by
// this length never read past the end.
int GbkCharLength(const std::string &text, size_t i) {
  return (IsDBCSLeadByteEx(CP_ACP, BYTE(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

uint32_t GbkCharToCodepoint(const char *bytes, int length) {
  if (length == 1 && static_cast<unsigned char>(bytes[0]) < 0x80) return static_cast<unsigned char>(bytes[0]);
  static std::mutex lock;
  static std::unordered_map<uint16_t, uint32_t> cache;
  // The bytes D6 D0 give the key 0xD6D0; a lone byte goes in the high half with 0 below it.
  uint16_t key = uint16_t((static_cast<unsigned char>(bytes[0]) << 8) |
                          (length > 1 ? static_cast<unsigned char>(bytes[1]) : 0));
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string u = Convert("UTF-32LE", "GBK", std::string(bytes, size_t(length)));
  // UTF-32LE puts the lowest byte first: D6 D0 converts to 2D 4E 00 00, which is 0x4E2D. Bytes
  // that convert to nothing give U+FFFD, the replacement character.
  uint32_t cp = u.size() >= 4 ? uint32_t(uint8_t(u[0])) | uint32_t(uint8_t(u[1])) << 8 |
                                    uint32_t(uint8_t(u[2])) << 16 | uint32_t(uint8_t(u[3])) << 24
                              : 0xFFFD;
  cache[key] = cp;
  return cp;
}

int CharAdvance(HFONT font, uint32_t cp) { return GlyphOf(FontOf(font), cp).advance; }

// Steps through the text and adds up advances just as DrawText moves its pen, so the two agree.
int TextWidth(HFONT font, const std::string &gbk) {
  Font *f = FontOf(font);
  int width = 0;
  for (size_t i = 0; i < gbk.size();) {
    int n = GbkCharLength(gbk, i);
    width += GlyphOf(f, GbkCharToCodepoint(&gbk[i], n)).advance;
    i += size_t(n);
  }
  return width;
}

int FontLineHeight(HFONT font) { return FontOf(font)->lineHeight; }

void DrawText(Dc *dc, int x, int y, const std::string &gbk, COLORREF colour) {
  Surface s;
  if (!SurfaceOf(dc, &s) || s.ClipEmpty()) return;
  Font *f = FontOf(dc->font);
  const uint32_t fg = FromColorref(colour);
  RECT drawn = MakeRect(0, 0, 0, 0);
  int pen = x;
  for (size_t i = 0; i < gbk.size();) {
    int n = GbkCharLength(gbk, i);
    const Glyph &g = GlyphOf(f, GbkCharToCodepoint(&gbk[i], n));
    i += size_t(n);
    RECT box = MakeRect(pen, y, pen + g.width, y + g.height);
    drawn = RectUnion(drawn, s.EachPart(box, [&](const RECT &part) {
      for (int py = part.top; py < part.bottom; py++) {
        uint32_t *row = s.pixels + size_t(py + s.originY) * s.stride + s.originX;
        // Rows and columns count from the glyph's own corner, not the clipped part's, so a
        // half-hidden glyph shows the right half.
        const uint8_t *cov = g.coverage.data() + size_t(py - y) * size_t(g.width);
        for (int px = part.left; px < part.right; px++) {
          unsigned a = cov[px - pen];
          if (!a) continue;
          uint32_t bg = row[px];
          // Adding 127 rounds to the nearest value: 255 over 0 at coverage 128 gives 32767 / 255 =
          // 128. Coverage 255 gives exactly the text colour.
          auto mix = [a](uint32_t f1, uint32_t b1) { return (f1 * a + b1 * (255 - a) + 127) / 255; };
          row[px] = mix((fg >> 16) & 0xFF, (bg >> 16) & 0xFF) << 16 |
                    mix((fg >> 8) & 0xFF, (bg >> 8) & 0xFF) << 8 | mix(fg & 0xFF, bg & 0xFF);
        }
      }
    }));
    pen += g.advance;
  }
  // Reports the area touched by the whole string once, after the last glyph.
  MarkDrawn(s, drawn);
}

HFONT DefaultGuiFont() {
  // The GUI font of a Chinese desktop is 9 points, 12 pixels.
  static Font *font = MakeFont(12);
  return static_cast<HFONT>(static_cast<void *>(font));
}

HFONT SystemFont() {
  static Font *font = MakeFont(14);
  return static_cast<HFONT>(static_cast<void *>(font));
}

void DeleteFontObject(GdiObject *object) {
  auto *f = static_cast<Font *>(object);
  if (f->ttf) TTF_CloseFont(f->ttf);
  delete f;
}

// The pointer is into a string that lives as long as the program; it is an empty string when no
// face was found.
const char *FontFilePath() { return FindFontFile().c_str(); }

}  // namespace layer

BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE c) {
  if (codePage != CP_ACP && codePage != 936) LAYER_UNSUPPORTED("code page", codePage);
  // 0xD6 starts a two-byte character, while 0x41 ('A') stands alone.
  return c >= 0x81 && c <= 0xFE;
}
