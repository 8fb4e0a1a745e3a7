// The game's resources through the layer: the click sound, the icon and the
// cursor, as the window classes and PlayClick use them.
#include "fixture.h"

namespace {

TEST(Resources, ClickSoundPlaysFromTheResource) {
  HMODULE module = GetModuleHandleA(nullptr);
  EXPECT_TRUE(PlaySoundA("CLICK", module, SND_RESOURCE | SND_ASYNC));
  EXPECT_TRUE(PlaySoundA("click", module, SND_RESOURCE | SND_ASYNC)) << "names ignore case";
  EXPECT_FALSE(PlaySoundA("NOSUCHSOUND", module, SND_RESOURCE | SND_ASYNC));
}

TEST(Resources, CursorAndIconResourcesDecode) {
  HMODULE module = GetModuleHandleA(nullptr);
  HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(129));
  ASSERT_NE(cursor, nullptr);
  int w, h, x, y;
  ASSERT_TRUE(testsupport::CursorInfo(cursor, &w, &h, &x, &y));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 1);
  HICON icon = LoadIconA(module, MAKEINTRESOURCEA(107));
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(testsupport::CursorInfo(icon, &w, &h, &x, &y));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(LoadCursorA(module, MAKEINTRESOURCEA(130)), nullptr);
  EXPECT_EQ(LoadIconA(module, "NOSUCHICON"), nullptr);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait) << "system cursors are shared";
  SetCursor(wait);
  EXPECT_EQ(SetCursor(cursor), wait);
  EXPECT_EQ(SetCursor(cursor), cursor);
  EXPECT_EQ(ShowCursor(TRUE), 1);
  EXPECT_EQ(ShowCursor(FALSE), 0);
}

}  // namespace
