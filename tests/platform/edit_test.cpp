// The edit control: typing and editing keys, the width limit of a one-line
// box, wrapping between GBK characters, selection, clipboard and colours.
#include "fixture.h"
#include "layer.h"

namespace {

using testsupport::Capture;
using testsupport::Image;
using testsupport::PressKey;
using testsupport::PumpPending;
using testsupport::TypeText;

std::string Text(HWND edit) {
  char buffer[1024];
  GetWindowTextA(edit, buffer, sizeof buffer);
  return buffer;
}

class EditControl : public LayerTest {
 protected:
  HWND parent = nullptr;
  HWND MakeEdit(int x, int y, int w, int h, DWORD style, const char *text = "") {
    if (!parent) parent = MakeTop(400, 200, WS_POPUPWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0);
    HWND e = CreateWindowExA(0, "edit", text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return e;
  }
  void TearDown() override {
    if (parent) DestroyWindow(parent);
    LayerTest::TearDown();
  }
};

TEST_F(EditControl, TypingAndTheEditingKeys) {
  HWND e = MakeEdit(10, 10, 300, 16, 0);
  ASSERT_NE(e, nullptr);
  SetFocus(e);
  TypeText(u8"abcd中");
  PumpPending();
  EXPECT_EQ(Text(e), "abcd中");
  PressKey(VK_BACK);  // takes the whole double-byte character
  PumpPending();
  EXPECT_EQ(Text(e), "abcd");
  PressKey(VK_HOME);
  PressKey(VK_RIGHT);
  PressKey(VK_DELETE);
  PumpPending();
  EXPECT_EQ(Text(e), "acd");
  PressKey(VK_END);
  PressKey(VK_LEFT);
  PressKey(VK_BACK);
  PumpPending();
  EXPECT_EQ(Text(e), "ad");
  TypeText(u8"文");
  PumpPending();
  EXPECT_EQ(Text(e), "a文d");
  PressKey(VK_LEFT);  // over the double-byte character as one
  PressKey(VK_DELETE);
  PumpPending();
  EXPECT_EQ(Text(e), "ad");
  // Two WM_CHARs, lead and trail byte, make one character.
  const char *zhong = "中";
  SendMessageA(e, WM_CHAR, static_cast<unsigned char>(zhong[0]), 1);
  EXPECT_EQ(Text(e), "ad");
  SendMessageA(e, WM_CHAR, static_cast<unsigned char>(zhong[1]), 1);
  EXPECT_EQ(Text(e), "a中d");
}

TEST_F(EditControl, OneLineBoxTakesNoTextPastItsWidth) {
  HWND e = MakeEdit(10, 10, 60, 16, 0);
  SetFocus(e);
  TypeText(u8"在此处输入要发送的信息在此处输入要发送的信息");
  PumpPending();
  std::string got = Text(e);
  ASSERT_FALSE(got.empty());
  EXPECT_LT(got.size(), 40u);
  EXPECT_EQ(got.size() % 2, 0u) << "whole characters only";
  HFONT font = layer::DefaultGuiFont();
  EXPECT_LE(layer::TextWidth(font, got), 60 - 2);
  EXPECT_GT(layer::TextWidth(font, got + "在"), 60 - 2);
  // Setting the text is not typing: all of it is kept.
  SetWindowTextA(e, "在此处输入要发送的信息在此处输入要发送的信息");
  EXPECT_EQ(Text(e).size(), 44u);
}

// ES_AUTOHSCROLL: typing goes on past the box's width, and the text
// scrolls sideways so that the caret stays in view; clicks find the
// characters where they are shown.
TEST_F(EditControl, AutoScrollingBoxTakesTextWiderThanItself) {
  HWND e = MakeEdit(10, 10, 100, 16, ES_AUTOHSCROLL);
  SetFocus(e);
  const std::string name = "a-host-name-that-is-much-wider-than-the-box-it-is-typed-into-63";
  ASSERT_EQ(name.size(), 63u);
  TypeText(name.c_str());
  PumpPending();
  EXPECT_EQ(Text(e), name);
  // The end is in view: a click at the right edge lands there.
  testsupport::Click(e, 98, 8);
  TypeText("!");
  PumpPending();
  EXPECT_EQ(Text(e), name + "!");
  // Home brings the start back into view.
  PressKey(VK_HOME);
  testsupport::Click(e, 0, 8);
  TypeText("^");
  PumpPending();
  EXPECT_EQ(Text(e), "^" + name + "!");
  // And End the end again, where typing goes on.
  PressKey(VK_END);
  testsupport::Click(e, 98, 8);
  TypeText("$");
  PumpPending();
  EXPECT_EQ(Text(e), "^" + name + "!$");
  // The limit still holds.
  SendMessageA(e, EM_LIMITTEXT, 70, 0);
  TypeText("0123456789");
  PumpPending();
  EXPECT_EQ(Text(e).size(), 70u);
}

TEST_F(EditControl, MultiLineBoxWrapsBetweenCharacters) {
  HWND e = MakeEdit(10, 10, 100, 48, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL);
  const char *text = "澄川计算机学校欢迎你!!!澄川计算机学校欢迎你!!!";
  SetWindowTextA(e, text);
  int lines = int(SendMessageA(e, EM_GETLINECOUNT, 0, 0));
  EXPECT_GE(lines, 3);
  std::string t = text;
  for (int l = 1; l < lines; l++) {
    auto start = size_t(SendMessageA(e, EM_LINEINDEX, WPARAM(l), 0));
    ASSERT_LT(start, t.size());
    // Every line starts on a character: count the bytes before it.
    size_t p = 0;
    while (p < start) p += (static_cast<unsigned char>(t[p]) >= 0x81) ? 2 : 1;
    EXPECT_EQ(p, start) << "line " << l << " starts inside a character";
  }
  // Mixed words: a blank is a better place to break than inside a word.
  SetWindowTextA(e, "hello wonderful world");
  ASSERT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 1, 0), 16) << "\"world\" moves down whole";
}

TEST_F(EditControl, ReadOnlyBoxIgnoresTypingAndAsksForStaticColours) {
  HWND e = MakeEdit(10, 10, 100, 48, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, "fixed");
  SetFocus(e);
  TypeText("abc");
  PressKey(VK_BACK);
  PumpPending();
  EXPECT_EQ(Text(e), "fixed");
  EXPECT_FALSE(Of(WM_CTLCOLORSTATIC, parent).empty());
  EXPECT_TRUE(Of(WM_CTLCOLOREDIT, parent).empty());
}

TEST_F(EditControl, ColoursComeFromTheParent) {
  HBRUSH panel = CreateSolidBrush(RGB(188, 210, 251));
  handlers[WM_CTLCOLOREDIT] = [&](HWND, WPARAM wp, LPARAM) -> LRESULT {
    SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 0, 0));
    SetBkColor(reinterpret_cast<HDC>(wp), RGB(188, 210, 251));
    return reinterpret_cast<LRESULT>(panel);
  };
  HWND e = MakeEdit(10, 10, 200, 16, 0, "WWWW");
  PumpPending();
  Image img;
  ASSERT_TRUE(Capture(e, &img));
  EXPECT_EQ(img.At(190, 8), RGB(188, 210, 251));
  bool red = false;
  for (int x = 0; x < 40; x++)
    for (int y = 0; y < 16; y++) {
      COLORREF c = img.At(x, y);  // glyph edges blend into the background
      red |= GetRValue(c) > 230 && GetGValue(c) < 100;
    }
  EXPECT_TRUE(red) << "the text is drawn in the parent's colour";

  // A zero answer leaves the standard colours, whatever the handler set.
  handlers[WM_CTLCOLOREDIT] = [&](HWND, WPARAM wp, LPARAM) -> LRESULT {
    SetBkColor(reinterpret_cast<HDC>(wp), RGB(231, 89, 237));
    return 0;
  };
  InvalidateRect(e, nullptr, TRUE);
  PumpPending();
  ASSERT_TRUE(Capture(e, &img));
  EXPECT_EQ(img.At(190, 8), RGB(255, 255, 255));
  DeleteObject(panel);
}

TEST_F(EditControl, SelectAllShowsInTheFocusedBoxAndCopiesAndPastes) {
  HWND a = MakeEdit(10, 10, 200, 16, 0, "copy me");
  HWND b = MakeEdit(10, 40, 200, 16, 0, "");
  SetFocus(a);
  SendMessageA(a, EM_SETSEL, 0, -1);
  PumpPending();
  DWORD start = 0, end = 0;
  SendMessageA(a, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 7u);
  Image img;
  ASSERT_TRUE(Capture(a, &img));
  EXPECT_EQ(img.At(3, 8), GetSysColor(COLOR_HIGHLIGHT));
  testsupport::KeyDown(VK_CONTROL);
  PressKey('C');
  testsupport::KeyUp(VK_CONTROL);
  PumpPending();
  SetFocus(b);
  PumpPending();
  EXPECT_EQ(GetFocus(), b);
  ASSERT_TRUE(Capture(a, &img));
  EXPECT_NE(img.At(3, 8), GetSysColor(COLOR_HIGHLIGHT)) << "the selection hides with the focus";
  testsupport::KeyDown(VK_CONTROL);
  PressKey('V');
  testsupport::KeyUp(VK_CONTROL);
  PumpPending();
  EXPECT_EQ(Text(b), "copy me");
  // Shift+Left selects, typing replaces the selection.
  testsupport::KeyDown(VK_SHIFT);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  testsupport::KeyUp(VK_SHIFT);
  TypeText("X");
  PumpPending();
  EXPECT_EQ(Text(b), "copy X");
}

TEST_F(EditControl, ClickPlacesTheCaretAndTakesTheFocus) {
  HWND e = MakeEdit(10, 10, 200, 16, 0, "abcdef");
  PumpPending();
  testsupport::Click(e, 199, 8);  // past the text: the caret goes to the end
  TypeText("!");
  PumpPending();
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(Text(e), "abcdef!");
  testsupport::Click(e, 0, 8);
  TypeText("^");
  PumpPending();
  EXPECT_EQ(Text(e), "^abcdef!");
}

TEST_F(EditControl, FocusedBoxShowsABlinkingCaret) {
  testsupport::UseManualClock(true);
  HWND e = MakeEdit(10, 10, 100, 16, 0);
  PumpPending();
  Image img;
  auto caretShown = [&] {
    Capture(e, &img);
    return img.At(1, 8) == RGB(0, 0, 0);  // the caret inverts the white box
  };
  EXPECT_FALSE(caretShown());
  SetFocus(e);
  PumpPending();
  EXPECT_TRUE(caretShown());
  testsupport::AdvanceClock(600);
  PumpPending();
  EXPECT_FALSE(caretShown()) << "blinked off";
  testsupport::AdvanceClock(600);
  PumpPending();
  EXPECT_TRUE(caretShown()) << "and on again";
  SetFocus(parent);
  PumpPending();
  EXPECT_FALSE(caretShown());
}

TEST_F(EditControl, ChangesAreReportedToTheParent) {
  HWND e = MakeEdit(10, 10, 200, 16, 0);
  SetFocus(e);
  received.clear();
  TypeText("ab");
  PumpPending();
  int changes = 0;
  for (auto &r : Of(WM_COMMAND, parent))
    if (HIWORD(r.wParam) == EN_CHANGE && reinterpret_cast<HWND>(r.lParam) == e) changes++;
  EXPECT_EQ(changes, 2);
}

}  // namespace
