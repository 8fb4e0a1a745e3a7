// Text: GBK conversions, the font, drawing GBK strings.
#include "fixture.h"
#include "layer.h"

namespace {

TEST(Text, GbkAndUtf8RoundTrip) {
  struct Row {
    const char *utf8;
    const char *gbk;  // this file's literals are GBK at run time
  } rows[] = {
      {u8"澄川五子棋", "澄川五子棋"},
      {u8"游戏模式为非网络模式，不能进行消息传送!!!", "游戏模式为非网络模式，不能进行消息传送!!!"},
      {u8"abc 123", "abc 123"},
      {u8"", ""},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(layer::Utf8ToGbk(r.utf8), r.gbk) << r.gbk;
    EXPECT_EQ(layer::GbkToUtf8(r.gbk), r.utf8) << r.gbk;
  }
  // A cut double-byte character is dropped, not carried into the output.
  std::string cut = std::string("中") .substr(0, 1);
  EXPECT_EQ(layer::GbkToUtf8("a" + cut), "a");
}

TEST(Text, CjkFontIsFoundAndTheGuiFontIsTwelvePixels) {
  ASSERT_STRNE(testsupport::FontFile(), "") << "fontconfig found no font";
  HFONT font = layer::DefaultGuiFont();
  int zhong = layer::TextWidth(font, "中"), a = layer::TextWidth(font, "a");
  EXPECT_EQ(zhong, 12) << "a CJK character is one em wide";
  EXPECT_GT(a, 0);
  EXPECT_LT(a, zhong);
  EXPECT_GE(layer::FontLineHeight(font), 12);
  EXPECT_LE(layer::FontLineHeight(font), 16);
}

TEST(Text, TextOutDrawsInTheTextColourOverTheBackground) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 40, 20);
  HGDIOBJ old = SelectObject(dc, b);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkColor(dc, RGB(255, 255, 0));
  TextOutA(dc, 2, 2, "中", 2);
  int ink = 0, background = 0;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 40; x++) {
      COLORREF c = GetPixel(dc, x, y);
      if (GetBValue(c) > 200 && GetRValue(c) < 100) ink++;  // edges blend
      if (c == RGB(255, 255, 0)) background++;
    }
  EXPECT_GT(ink, 10);
  EXPECT_GT(background, 50);
  EXPECT_EQ(GetPixel(dc, 30, 18), RGB(0, 0, 0)) << "outside the text nothing changes";
  SelectObject(dc, old);
  DeleteObject(b);
  DeleteDC(dc);
}

}  // namespace
