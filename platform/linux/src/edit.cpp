// The "EDIT" control as the game uses it: a single-line box, which either
// stops typing at its width or, with ES_AUTOHSCROLL, scrolls its text
// sideways to keep the caret in view; and a read-only, word-wrapping
// multi-line box that scrolls down to its caret. Text is GBK;
// a double-byte character is never split, by the caret, the selection or a
// line break. Colours come from the parent (WM_CTLCOLOREDIT, or
// WM_CTLCOLORSTATIC for a read-only box) exactly as Windows asks for them.
#include <SDL2/SDL.h>

#include <algorithm>

#include "layer.h"

namespace layer {

namespace {

constexpr UINT_PTR CARET_TIMER = 0xCA7E;
constexpr UINT CARET_BLINK = 530;  // the desktop's usual caret blink time
// Blank pixels at the left and right of the text; Available, XOf and PosAtX must agree on it, or
// clicks and the drawn caret would drift apart.
constexpr int MARGIN = 1;

std::string clipboardFallback;  // when the desktop has no clipboard (headless)

// Byte offsets into Edit::text, with end exclusive. A line break, or blanks dropped at a wrap, lie
// between one line's end and the next line's start and belong to no line.
struct Line {
  size_t start, end;
};

// The state of one box, reached through Window::control. Offsets are bytes, and anchor and caret
// are kept on character boundaries. The lines are a cache that is good only while layoutValid is
// set and layoutWidth matches the box, so code that changes text or font must clear layoutValid.
struct Edit {
  std::string text;
  size_t anchor = 0;  // selection: [min(anchor, caret), max(anchor, caret))
  size_t caret = 0;
  DWORD style = 0;
  HFONT font = nullptr;
  // Counted in bytes, so a double-byte character uses two. Only ReplaceSelection enforces it; text
  // given at creation or by WM_SETTEXT may be longer.
  size_t limit = 30000;
  int firstLine = 0;
  int scrollX = 0;  // ES_AUTOHSCROLL: pixels of a single line scrolled out at the left
  bool focused = false;
  bool caretOn = false;
  bool selecting = false;
  // -1 means that no lead byte is waiting; otherwise it holds the byte's value, 0 to 255.
  int lead = -1;  // first byte of a double-byte character typed in two WM_CHARs
  std::vector<Line> lines;
  bool layoutValid = false;
  int layoutWidth = -1;

  bool Multiline() const { return (style & ES_MULTILINE) != 0; }
  bool ScrollsSideways() const { return !Multiline() && (style & ES_AUTOHSCROLL) != 0; }
  bool ReadOnly() const { return (style & ES_READONLY) != 0; }
  size_t SelMin() const { return std::min(anchor, caret); }
  size_t SelMax() const { return std::max(anchor, caret); }
};

Edit *StateOf(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  return w ? static_cast<Edit *>(w->control) : nullptr;
}

// Stores the byte length of the character through length, so a caller gets its code point and the
// step to the next one together. i must be a character boundary inside the text.
uint32_t CodepointAt(const std::string &t, size_t i, int *length) {
  *length = GbkCharLength(t, i);
  return GbkCharToCodepoint(&t[i], *length);
}

// The character boundary at or before i (GBK is read from the start: a
// trail byte can look like a lead byte).
size_t Snap(const std::string &t, size_t i) {
  // For a one-byte character followed by a double-byte one, i = 2 falls inside the second: the
  // walk goes from 0 to 1, sees that the next boundary is 3, and returns 1.
  size_t p = 0;
  while (p < t.size()) {
    size_t next = p + size_t(GbkCharLength(t, p));
    if (next > i) break;
    p = next;
  }
  return std::min(p, t.size());
}

// Walks from the start as Snap does, remembering the boundary before the current one. With
// boundaries 0, 1 and 3, i = 3 gives 1, and i = 0 gives 0.
size_t PrevBoundary(const std::string &t, size_t i) {
  size_t p = 0, prev = 0;
  while (p < i && p < t.size()) {
    prev = p;
    p += size_t(GbkCharLength(t, p));
  }
  return prev;
}

size_t NextBoundary(const std::string &t, size_t i) {
  return i >= t.size() ? t.size() : i + size_t(GbkCharLength(t, i));
}

// A client width of 100 leaves 98 pixels for text; a box narrower than its margins gives 0 rather
// than a negative width.
int Available(Window *w) { return std::max(0, ClientRectOf(w).right - 2 * MARGIN); }

int LineHeight(Edit *e) { return FontLineHeight(e->font); }

// Rebuilds the line table only when the text, font or width has changed, so callers may call it
// freely before they use lines. It leaves at least one line even for empty text, which the code
// that indexes lines relies on.
void Layout(Window *w, Edit *e) {
  int avail = Available(w);
  if (e->layoutValid && e->layoutWidth == avail) return;
  e->layoutValid = true;
  e->layoutWidth = avail;
  e->lines.clear();
  const std::string &t = e->text;
  if (!e->Multiline()) {
    e->lines.push_back(Line{0, t.size()});
    return;
  }
  // breakAt is the latest place where the current line may be cut, or npos while it has none.
  size_t start = 0, i = 0, breakAt = std::string::npos;
  int x = 0;
  while (i < t.size()) {
    if (t[i] == '\r' || t[i] == '\n') {
      e->lines.push_back(Line{start, i});
      // A CR LF pair counts as one break; a CR or LF alone counts as one too.
      i += (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
      start = i;
      x = 0;
      breakAt = std::string::npos;
      continue;
    }
    int n;
    uint32_t cp = CodepointAt(t, i, &n);
    int advance = CharAdvance(e->font, cp);
    if (n == 2) breakAt = i;  // a line may break before any double-byte character
    // The i > start test lets a character wider than the box stand alone on its line; without it
    // the loop would cut empty lines and never advance.
    if (x + advance > avail && i > start) {
      // With 10-pixel characters and 40 pixels of room, "ab cd" overflows at d. The last break
      // place is 3, after the blank, so the lines become [0, 3) and [3, 5). A word with no break
      // place is cut at the character that does not fit.
      size_t cut = (breakAt != std::string::npos && breakAt > start) ? breakAt : i;
      e->lines.push_back(Line{start, cut});
      start = cut;
      while (start < t.size() && t[start] == ' ') start++;  // a wrapped line drops its leading blanks
      // Skipping blanks can carry start past i. Otherwise the characters between start and i have
      // moved to the new line, so x is measured again from them.
      i = std::max(i, start);
      x = TextWidth(e->font, t.substr(start, i - start));
      breakAt = std::string::npos;
      continue;
    }
    x += advance;
    i += size_t(n);
    if (n == 2 || t[i - 1] == ' ') breakAt = i;  // and after a blank or a double-byte character
  }
  e->lines.push_back(Line{start, t.size()});
}

// Needs a current layout. Where a wrapped line ends exactly where the next one starts, the
// position belongs to the next: with lines [0, 10) and [10, 20), 10 is on the second. Before a CR
// LF it stays on the line the break ends, as the next start lies two bytes further on.
int LineOf(Edit *e, size_t pos) {
  for (size_t i = 0; i < e->lines.size(); i++)
    if (pos <= e->lines[i].end && (i + 1 == e->lines.size() || pos < e->lines[i + 1].start)) return int(i);
  return int(e->lines.size()) - 1;
}

int XOf(Edit *e, const Line &line, size_t pos) {
  return MARGIN - e->scrollX +
         TextWidth(e->font, e->text.substr(line.start, std::min(pos, line.end) - line.start));
}

// The inverse of XOf: the boundary nearest to x. For a 16-pixel character drawn from x = 1, x up
// to 8 gives the place before it and 9 or more the place after. Points beyond the text give the
// line's start or end.
size_t PosAtX(Edit *e, const Line &line, int x) {
  int pen = MARGIN - e->scrollX;
  for (size_t i = line.start; i < line.end;) {
    int n;
    int advance = CharAdvance(e->font, CodepointAt(e->text, i, &n));
    if (x < pen + advance / 2) return i;
    pen += advance;
    i += size_t(n);
  }
  return line.end;
}

// A single line that scrolls sideways moves by a third of the box when the
// caret would leave it, as the system's edit control does, so that typing
// on at either end does not scroll at every character.
void ScrollSideways(HWND hwnd, Window *w, Edit *e) {
  int avail = Available(w);
  int x = TextWidth(e->font, e->text.substr(0, e->caret));
  int scroll = e->scrollX;
  if (x < scroll) scroll = std::max(0, x - avail / 3);
  // With 90 pixels available and no scroll, a caret at 100 passes the last column, 89, so scroll
  // becomes 100 - 89 + 30 = 41. The caret then has about a third of the box free to its right.
  if (x > scroll + avail - 1) scroll = x - (avail - 1) + avail / 3;
  if (scroll == e->scrollX) return;
  e->scrollX = scroll;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void ScrollToCaret(Window *w, Edit *e) {
  if (e->ScrollsSideways()) ScrollSideways(w->handle, w, e);
  if (!e->Multiline()) return;
  Layout(w, e);
  int visible = std::max(1, ClientRectOf(w).bottom / std::max(1, LineHeight(e)));
  int line = LineOf(e, e->caret);
  if (line < e->firstLine) e->firstLine = line;
  if (line >= e->firstLine + visible) e->firstLine = line - visible + 1;
}

// Sends the parent WM_COMMAND with the control's id in the low word and the code in the high word.
// The window is looked up by handle each time, because the parent may have destroyed it while
// handling an earlier notice.
void Notify(HWND hwnd, WORD code) {
  Window *w = FindWindow(hwnd);
  if (!w || !w->parent) return;
  SendMessageA(w->parent, WM_COMMAND, MAKELONG(WORD(w->id), code), reinterpret_cast<LPARAM>(hwnd));
}

void Changed(HWND hwnd, Edit *e) {
  e->layoutValid = false;
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

// The input method's candidate window goes next to the caret.
void PlaceInputMethod(Window *w, Edit *e) {
  // Only the focused box may place the rectangle, or another box would pull the candidate window
  // away from where the user types.
  if (!e->focused || !VideoStarted()) return;
  Layout(w, e);
  int line = LineOf(e, e->caret);
  POINT o = ClientOriginInFrame(w);
  SDL_Rect r{o.x + XOf(e, e->lines[size_t(line)], e->caret), o.y + (line - e->firstLine) * LineHeight(e), 1,
             LineHeight(e)};
  SDL_SetTextInputRect(&r);
}

// Replaces the selection with s. A single-line box takes only what fits in
// its width, and nothing past the first line break.
bool ReplaceSelection(HWND hwnd, Window *w, Edit *e, std::string s) {
  // Typing, pasting, cutting, deleting and EM_REPLACESEL all change the text through here, so the
  // limits are kept in this one place. Read-only is not checked here; the callers that act for the
  // user do that.
  if (!e->Multiline()) {
    size_t nl = s.find_first_of("\r\n");
    if (nl != std::string::npos) s.resize(nl);
  }
  std::string before = e->text.substr(0, e->SelMin()), after = e->text.substr(e->SelMax());
  // Room is what the limit leaves once the selection is gone. With a limit of 10 and 7 bytes kept,
  // 3 are free, so of two double-byte characters only the first goes in. Text already over the
  // limit gives 0, not a wrapped unsigned number.
  size_t room = e->limit > before.size() + after.size() ? e->limit - before.size() - after.size() : 0;
  // Whole characters only.
  size_t take = 0;
  while (take < s.size()) {
    size_t next = take + size_t(GbkCharLength(s, take));
    if (next > room) break;
    // The whole resulting text is measured, with what follows the caret, because an insertion in
    // the middle pushes the rest to the right.
    if (!e->Multiline() && !(e->style & ES_AUTOHSCROLL) &&
        TextWidth(e->font, before + s.substr(0, next) + after) > Available(w))
      break;
    take = next;
  }
  // With a selection the work goes on even when nothing is taken, since removing the selection is
  // itself a change. EN_MAXTEXT is sent only when there was text to insert and none of it went in.
  if (take == 0 && e->SelMin() == e->SelMax()) {
    if (!s.empty()) Notify(hwnd, EN_MAXTEXT);
    return false;
  }
  e->text = before + s.substr(0, take) + after;
  // The caret is set before Changed, so a parent that asks for the text or selection during the
  // notices sees the finished edit. ScrollToCaret follows because Changed has marked the layout
  // stale.
  e->caret = e->anchor = before.size() + take;
  Changed(hwnd, e);
  ScrollToCaret(w, e);
  return true;
}

// to must be a character boundary, as it is not snapped here. With extend the anchor stays and the
// selection grows or shrinks; without it the selection collapses. The caret is switched on so that
// it is visible at once after a move.
void MoveCaret(HWND hwnd, Edit *e, size_t to, bool extend) {
  e->caret = to;
  if (!extend) e->anchor = to;
  e->caretOn = true;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Copy(Edit *e) {
  if (e->SelMin() == e->SelMax()) return;
  // The GBK copy is kept in every case, so copy and paste work inside the program even without a
  // display. SDL takes clipboard text as UTF-8, hence the conversion.
  clipboardFallback = e->text.substr(e->SelMin(), e->SelMax() - e->SelMin());
  if (VideoStarted()) SDL_SetClipboardText(GbkToUtf8(clipboardFallback).c_str());
}

std::string Clipboard() {
  if (VideoStarted() && !VideoIsHeadless() && SDL_HasClipboardText()) {
    char *text = SDL_GetClipboardText();
    std::string gbk = Utf8ToGbk(text ? text : "");
    // SDL hands over ownership of the text it returns, so it is freed here once the GBK copy has
    // been made.
    SDL_free(text);
    return gbk;
  }
  return clipboardFallback;
}

void OnKeyDown(HWND hwnd, Window *w, Edit *e, WPARAM key) {
  bool shift = gQueue.syncShift;
  bool control = gQueue.syncControl;
  // LineOf and the line reference below need a current layout. The reference points into e->lines,
  // so it must not be used after a step that lays the text out again.
  Layout(w, e);
  const Line &line = e->lines[size_t(LineOf(e, e->caret))];
  switch (key) {
    case VK_LEFT: MoveCaret(hwnd, e, PrevBoundary(e->text, e->caret), shift); break;
    case VK_RIGHT: MoveCaret(hwnd, e, NextBoundary(e->text, e->caret), shift); break;
    case VK_HOME: MoveCaret(hwnd, e, control ? 0 : line.start, shift); break;
    case VK_END: MoveCaret(hwnd, e, control ? e->text.size() : line.end, shift); break;
    case VK_UP:
    case VK_DOWN: {
      if (!e->Multiline()) break;
      int l = LineOf(e, e->caret) + (key == VK_UP ? -1 : 1);
      if (l < 0 || l >= int(e->lines.size())) break;
      // Up and Down keep the caret's horizontal place in pixels, not its character count, as the
      // characters differ in width. On the first or last line the check above leaves the caret
      // alone.
      MoveCaret(hwnd, e, PosAtX(e, e->lines[size_t(l)], XOf(e, line, e->caret)), shift);
      break;
    }
    case VK_DELETE:
      if (e->ReadOnly()) break;
      if (shift) {  // Shift+Delete cuts
        Copy(e);
        ReplaceSelection(hwnd, w, e, "");
        break;
      }
      // With nothing selected, moving only the caret selects the next character, which
      // ReplaceSelection then removes. At the end of the text the selection stays empty and
      // nothing happens.
      if (e->SelMin() == e->SelMax()) e->caret = NextBoundary(e->text, e->caret);
      ReplaceSelection(hwnd, w, e, "");
      break;
    default: return;
  }
  ScrollToCaret(w, e);
  PlaceInputMethod(w, e);
}

void OnChar(HWND hwnd, Window *w, Edit *e, unsigned char c) {
  if (e->lead >= 0) {
    char pair[2] = {char(e->lead), char(c)};
    // The waiting byte is cleared even in a read-only box, and the second byte is taken before the
    // control codes are looked at, so it cannot act as a command.
    e->lead = -1;
    if (!e->ReadOnly()) ReplaceSelection(hwnd, w, e, std::string(pair, 2));
    return;
  }
  switch (c) {
    case 1:  // Ctrl+A
      // The anchor goes to 0 first and extend is true, so MoveCaret leaves it there and the whole
      // text is selected.
      e->anchor = 0;
      MoveCaret(hwnd, e, e->text.size(), true);
      ScrollToCaret(w, e);
      return;
    case 3: Copy(e); return;  // Ctrl+C
    case 24:                  // Ctrl+X
      if (e->ReadOnly()) return;
      Copy(e);
      ReplaceSelection(hwnd, w, e, "");
      return;
    case 22:  // Ctrl+V
      if (!e->ReadOnly()) ReplaceSelection(hwnd, w, e, Clipboard());
      return;
    case 8:  // Backspace
      if (e->ReadOnly()) return;
      if (e->SelMin() == e->SelMax()) {
        if (e->caret == 0) return;
        // Selects the character before the caret by moving the anchor back. The walk from the
        // start makes a double-byte character go as one.
        e->anchor = PrevBoundary(e->text, e->caret);
      }
      ReplaceSelection(hwnd, w, e, "");
      return;
    case 13:
      if (e->Multiline() && !e->ReadOnly()) ReplaceSelection(hwnd, w, e, "\r\n");
      return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return;
  if (IsDBCSLeadByteEx(CP_ACP, BYTE(c))) {
    // Nothing is inserted until the second byte arrives, so half a character never enters the
    // text.
    e->lead = c;
    return;
  }
  if (!e->ReadOnly()) ReplaceSelection(hwnd, w, e, std::string(1, char(c)));
  PlaceInputMethod(w, e);
}

void Paint(HWND hwnd, Window *w, Edit *e) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  Dc *d = GetDcObject(dc);
  d->font = e->font ? e->font : SystemFont();
  // The parent chooses the colours; a zero answer means the standard ones.
  UINT ask = (e->ReadOnly() || (w->style & WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HWND parent = w->parent;
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(parent, ask, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  COLORREF background;
  // A brush without a colour is treated like no answer. The default procedure then sets the
  // standard text and background colours in this device context and returns their brush.
  if (!brush || !BrushColour(brush, &background)) {
    brush = reinterpret_cast<HBRUSH>(DefWindowProcA(parent ? parent : hwnd, ask, reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(hwnd)));
    BrushColour(brush, &background);
  }
  // The parent's code has run since w was fetched, so it is looked up again before w or e is used.
  // EndPaint is still needed to close the paint that was begun.
  if (!(w = FindWindow(hwnd))) {  // the parent destroyed it meanwhile
    EndPaint(hwnd, &ps);
    return;
  }
  RECT client = ClientRectOf(w);
  FillDeviceRect(d, client, background);

  Layout(w, e);
  // Read only now, because the parent sets these colours while it answers the message above.
  const COLORREF text = d->textColour, back = d->bkColour;
  const bool showSelection = (e->focused || (e->style & ES_NOHIDESEL)) && e->SelMin() != e->SelMax();
  const int height = LineHeight(e);
  for (int l = e->firstLine; l < int(e->lines.size()); l++) {
    int y = (l - e->firstLine) * height;
    if (y >= client.bottom) break;
    const Line &line = e->lines[size_t(l)];
    // Up to three runs: before, inside and after the selection.
    size_t cuts[4] = {line.start, line.end, line.end, line.end};
    if (showSelection) {
      // For a line [10, 20) and a selection [14, 17) the cuts are 10, 14, 17 and 20. A selection
      // wholly before or after the line clamps to an empty middle run, which the loop skips.
      cuts[1] = std::clamp(e->SelMin(), line.start, line.end);
      cuts[2] = std::clamp(e->SelMax(), line.start, line.end);
    }
    for (int run = 0; run < 3; run++) {
      if (cuts[run] >= cuts[run + 1]) continue;
      bool selected = run == 1;
      std::string s = e->text.substr(cuts[run], cuts[run + 1] - cuts[run]);
      int x = XOf(e, line, cuts[run]);
      COLORREF bg = selected ? GetSysColor(COLOR_HIGHLIGHT) : back;
      FillDeviceRect(d, MakeRect(x, y, x + TextWidth(d->font, s), y + height), bg);
      DrawText(d, x, y, s, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    }
  }
  if (e->focused && e->caretOn) {
    int l = LineOf(e, e->caret);
    int x = XOf(e, e->lines[size_t(l)], e->caret), y = (l - e->firstLine) * height;
    // The caret inverts what it covers, as the system caret does.
    Surface s;
    if (SurfaceOf(d, &s)) {
      // At the right edge the caret is held on the last pixel column, where it would otherwise be
      // clipped away.
      RECT caret = MakeRect(std::min(x, client.right - 1), y, std::min(x, client.right - 1) + 1, y + height);
      RECT drawn = s.EachPart(caret, [&](const RECT &c) {
        for (int py = c.top; py < c.bottom; py++)
          for (int px = c.left; px < c.right; px++) {
            uint32_t &p = s.pixels[size_t(py + s.originY) * s.stride + px + s.originX];
            // The complement differs from most colours beneath it; the mask keeps only the 24
            // colour bits.
            p = ~p & 0xFFFFFF;
          }
      });
      MarkDrawn(s, drawn);
    }
  }
  EndPaint(hwnd, &ps);
}

void FreeEdit(void *state) { delete static_cast<Edit *>(state); }

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *w = FindWindow(hwnd);
  if (!w) return 0;
  Edit *e = StateOf(hwnd);
  if (message == WM_NCCREATE) {
    auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    const DWORD known = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL;
    // The low 16 bits of a window style belong to the control class, so only those are compared
    // with the styles handled here.
    if (cs->style & 0xFFFF & ~known) LAYER_UNSUPPORTED("edit style", cs->style & 0xFFFF & ~known);
    e = new Edit;
    e->style = DWORD(cs->style);
    if (cs->lpszName) e->text = cs->lpszName;
    // The window holds the state as an untyped pointer, so it is also given the function that
    // deletes it with the right type.
    w->control = e;
    w->freeControl = FreeEdit;
    return TRUE;
  }
  // Messages that arrive before WM_NCCREATE has made the state get the default handling, so the
  // cases below can rely on e.
  if (!e) return DefWindowProcA(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: Paint(hwnd, w, e); return 0;
    case WM_ERASEBKGND: return 1;  // painting fills the whole box
    case WM_SIZE: e->layoutValid = false; return 0;
    case WM_SETTEXT: {
      auto *text = reinterpret_cast<const char *>(lParam);
      e->text = text ? text : "";
      // Old offsets could lie outside the new text, so caret, selection, scroll and any waiting
      // lead byte all start afresh.
      e->caret = e->anchor = 0;
      e->firstLine = 0;
      e->scrollX = 0;
      e->lead = -1;
      e->layoutValid = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (!e->Multiline()) Notify(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto *buffer = reinterpret_cast<char *>(lParam);
      if (!buffer || wParam == 0) return 0;
      size_t n = std::min(e->text.size(), size_t(wParam) - 1);
      // With wParam 3 and a one-byte character followed by a double-byte one, two bytes would fit
      // but only the first character is copied, and 1 is returned.
      n = Snap(e->text, n);  // never half a character
      e->text.copy(buffer, n);
      buffer[n] = '\0';
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(e->text.size());
    case WM_SETFONT:
      // The handle is only borrowed: FreeEdit deletes the record and leaves the font to its owner.
      e->font = reinterpret_cast<HFONT>(wParam);
      e->layoutValid = false;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
    case EM_SETSEL: {
      auto start = static_cast<intptr_t>(static_cast<int>(wParam)),
           end = static_cast<intptr_t>(static_cast<int>(lParam));
      size_t size = e->text.size();
      if (start == -1) {  // drop the selection, keep the caret
        e->anchor = e->caret;
      } else {
        // A negative end stands for the end of the text, so 0 and -1 select everything and leave
        // the caret at the end. Both ends are snapped, as a caller may name the middle of a
        // character.
        size_t a = start < 0 ? size : std::min(size_t(start), size);
        size_t b = end < 0 ? size : std::min(size_t(end), size);
        e->anchor = Snap(e->text, a);
        e->caret = Snap(e->text, b);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD *>(wParam) = DWORD(e->SelMin());
      if (lParam) *reinterpret_cast<DWORD *>(lParam) = DWORD(e->SelMax());
      // The packed answer holds 16 bits for each end and is capped at 65535; longer texts need the
      // two pointers, which receive the full offsets.
      return MAKELONG(std::min<size_t>(e->SelMin(), 0xFFFF), std::min<size_t>(e->SelMax(), 0xFFFF));
    }
    case EM_REPLACESEL: {
      auto *text = reinterpret_cast<const char *>(lParam);
      // Works in a read-only box too, so the program can add text where the user cannot type; the
      // length limit still holds.
      ReplaceSelection(hwnd, w, e, text ? text : "");
      return 0;
    }
    case EM_GETLINECOUNT: Layout(w, e); return LRESULT(e->lines.size());
    case EM_LINEINDEX: {
      Layout(w, e);
      // An index of -1 asks for the caret's line; a line that does not exist is answered with -1.
      int l = int(wParam) == -1 ? LineOf(e, e->caret) : int(wParam);
      return l >= 0 && l < int(e->lines.size()) ? LRESULT(e->lines[size_t(l)].start) : -1;
    }
    case EM_LIMITTEXT: e->limit = wParam ? size_t(wParam) : 0x7FFFFFFE; return 0;
    case EM_SETREADONLY:
      if (wParam)
        e->style |= ES_READONLY;
      else
        e->style &= ~DWORD(ES_READONLY);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_SETFOCUS:
      e->focused = e->caretOn = true;
      SetTimer(hwnd, CARET_TIMER, CARET_BLINK, nullptr);
      InvalidateRect(hwnd, nullptr, FALSE);
      PlaceInputMethod(w, e);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focused = e->caretOn = false;
      e->selecting = false;
      KillTimer(hwnd, CARET_TIMER);
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_TIMER:
      if (wParam != CARET_TIMER) return 0;
      // Each tick only flips the flag and asks for a repaint; Paint inverts the caret's pixels
      // when the flag is on.
      e->caretOn = !e->caretOn;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN: OnKeyDown(hwnd, w, e, wParam); return 0;
    case WM_CHAR: OnChar(hwnd, w, e, static_cast<unsigned char>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
      if (message == WM_MOUSEMOVE && !e->selecting) return 0;
      if (message == WM_LBUTTONDOWN) {
        SetFocus(hwnd);
        SetCapture(hwnd);
        // Set after the focus and capture calls, because losing either one clears the flag.
        e->selecting = true;
      }
      Layout(w, e);
      int l = e->firstLine + GET_Y_LPARAM(lParam) / std::max(1, LineHeight(e));
      l = std::clamp(l, 0, int(e->lines.size()) - 1);
      size_t pos = PosAtX(e, e->lines[size_t(l)], GET_X_LPARAM(lParam));
      // A drag, or a click with Shift held, keeps the anchor and extends the selection; a plain
      // click moves both ends.
      MoveCaret(hwnd, e, pos, message == WM_MOUSEMOVE || (wParam & MK_SHIFT));
      ScrollToCaret(w, e);
      return 0;
    }
    case WM_LBUTTONUP:
      if (e->selecting) {
        // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows finds the
        // drag already over.
        e->selecting = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: e->selecting = false; return 0;
    case WM_COPY: Copy(e); return 0;
    case WM_CUT:
    case WM_CLEAR:
      if (e->ReadOnly()) return 0;
      if (message == WM_CUT) Copy(e);
      ReplaceSelection(hwnd, w, e, "");
      return 0;
    case WM_PASTE:
      if (!e->ReadOnly()) ReplaceSelection(hwnd, w, e, Clipboard());
      return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace layer
