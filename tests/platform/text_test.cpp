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
  std::string cut = std::string("中").substr(0, 1);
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

}  // namespace
