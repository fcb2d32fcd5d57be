// Painting windows into surfaces: the flat look of the built-in classes,
// owner draw through the parent, and composition of the children.
#include "platform/window/render.h"

#include <algorithm>
#include <string>

#include "platform/gdi/icon.h"
#include "platform/gdi/imagelist.h"
#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/cursor.h"
#include "platform/window/dragimage.h"
#include "platform/window/listview.h"
#include "platform/window/model.h"
#include "platform/window/statusbar.h"
#include "platform/window/toolbar.h"
#include "platform/window/treeview.h"

namespace zv::win {
namespace {

// GDI accepts a system colour index plus one in place of a brush handle. The added one keeps index
// 0 from looking like a null brush, and such a handle needs no DeleteObject.
HBRUSH Sys(int index) { return reinterpret_cast<HBRUSH>(uintptr_t(index + 1)); }

void Fill(HDC dc, RECT r, int color) { FillRect(dc, &r, Sys(color)); }
void Frame(HDC dc, RECT r, int color) { FrameRect(dc, &r, Sys(color)); }
// Takes d off every side, so width and height shrink by 2 * d. Nothing stops a rectangle smaller
// than that from turning inside out.
RECT Inset(RECT r, LONG d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// What painting needs to know of one window, copied so that messages can be sent to window
// procedures without holding the window lock. The exception is ctl: it shares the live control
// state, so check marks, entries and positions are read as they are at the time of drawing, and
// the pointer keeps that state alive while the snapshot exists.
struct Snapshot {
  std::u16string cls;
  DWORD style = 0;
  UINT id = 0;
  bool visible = false, enabled = true;
  std::u16string text;
  HFONT font = nullptr;
  std::vector<HWND> children;
  RECT rect{};
  HWND parent = nullptr;
  bool testWindow = false;
  std::shared_ptr<Ctl> ctl;
  HWND self = nullptr;
};

// Copies the window's fields under the lock, which is released on return. It gives a window
// without control state a fresh one, so after true s->ctl is never null and PaintBuiltIn can read
// it without a test. On false, for a handle Find does not know, the snapshot is left untouched.
bool Snap(HWND h, Snapshot* s) {
  std::lock_guard g(Mu());
  Wnd* w = Find(h);
  if (!w) return false;
  s->self = h;
  s->cls = w->cls;
  s->style = w->style;
  s->id = w->id;
  s->visible = w->visible;
  s->enabled = w->enabled;
  s->text = w->text;
  s->font = w->font;
  s->children = w->children;
  s->rect = w->rect;
  s->parent = w->parent;
  s->testWindow = w->testWindow;
  if (!w->ctl) w->ctl = std::make_shared<Ctl>();
  s->ctl = w->ctl;
  return true;
}

// Text in the DC's current font and the colour, transparent.
void Text(HDC dc, const std::u16string& text, RECT r, UINT format, int color) {
  // Mode and colour stay set in the DC afterwards. That does no harm to later text, because each
  // call sets both again.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(color));
  DrawTextW(dc, text.c_str(), int(text.size()), &r, format);
}

// Measures the font selected in dc at this moment, so Paint selects the window's font before
// PaintBuiltIn asks. 13 stands in when the metrics cannot be read.
LONG CellHeight(HDC dc) {
  TEXTMETRICW tm{};
  return GetTextMetricsW(dc, &tm) ? tm.tmHeight : 13;
}

// Sends WM_DRAWITEM for an owner-drawn control to its parent, drawing on
// the control's own surface.
void OwnerDraw(HWND h, const Snapshot& s, UINT ctlType, UINT item, uintptr_t data, RECT rc, UINT state) {
  // Without a parent nobody can answer WM_DRAWITEM, so the item is left undrawn.
  if (!s.parent) return;
  HDC dc = GetDC(h);
  if (!dc) return;
  DRAWITEMSTRUCT di{ctlType, s.id, item, ODA_DRAWENTIRE, state, h, dc, rc, data};
  // SendMessageW returns only after the parent has drawn, so di may live on the stack and the DC
  // can be released right after.
  SendMessageW(s.parent, WM_DRAWITEM, s.id, reinterpret_cast<LPARAM>(&di));
  ReleaseDC(h, dc);
}

// The mark is a filled square rather than a tick or a dot: in a 13 pixel box a check box gets 7 by
// 7 pixels (inset 3) and a radio button 5 by 5 (inset 4).
void Box(HDC dc, RECT box, bool checked, bool radio, bool enabled) {
  Fill(dc, box, COLOR_WINDOW);
  Frame(dc, box, COLOR_BTNSHADOW);
  if (checked) Fill(dc, Inset(box, radio ? 4 : 3), enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
}

// Paints a built-in control into dc within r; false for a class that paints
// on its own surface (owner draw, other classes).
bool PaintBuiltIn(const Snapshot& s, HDC dc, RECT r) {
  const int textColor = s.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
  const LONG cell = CellHeight(dc);
  // Only the background is laid down here; Paint adds the dialog's controls afterwards.
  if (s.cls == u"#32770") {
    Fill(dc, r, COLOR_BTNFACE);
    return true;
  }
  if (s.cls == u"button") {
    // The button types are numbers within the mask, not separate flags, so they are compared for
    // equality after masking.
    const DWORD type = s.style & BS_TYPEMASK;
    // False sends Paint on to PaintOwnerDrawn, which asks the parent to draw.
    if (type == BS_OWNERDRAW) return false;
    const UINT check = s.ctl->check;
    if (type == BS_GROUPBOX) {
      // The frame runs through the middle of the caption's line; the caption
      // stands on the face colour over it. The inside is not painted.
      RECT f{r.left, r.top + cell / 2, r.right, r.bottom};
      // With a cell height of 13 and r.top at 0 the top edge lies at y = 6, about the middle of
      // the caption.
      Frame(dc, f, COLOR_BTNSHADOW);
      if (!s.text.empty()) {
        RECT t{r.left + 8, r.top, r.right - 8, r.top + cell};
        RECT calc = t;
        // DT_CALCRECT draws nothing and only shrinks calc to the width of the text; t keeps the
        // full room for the real drawing.
        DrawTextW(dc, s.text.c_str(), int(s.text.size()), &calc, DT_CALCRECT | DT_SINGLELINE);
        // Clears the frame behind the caption with 2 pixels to spare on either side. The limit of
        // r.right - 6 keeps a long caption from wiping out the frame's right corner.
        Fill(dc, RECT{t.left - 2, t.top, std::min(calc.right + 2, r.right - 6), t.bottom}, COLOR_BTNFACE);
        Text(dc, s.text, t, DT_SINGLELINE | DT_LEFT | DT_END_ELLIPSIS, textColor);
      }
      return true;
    }
    Fill(dc, r, COLOR_BTNFACE);
    const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    if (box || radio) {
      // The box is 13 pixels, or less in a lower control, and centred vertically: a height of 21
      // puts it 4 pixels below the top.
      const LONG size = std::min<LONG>(13, r.bottom - r.top);
      const LONG top = r.top + (r.bottom - r.top - size) / 2;
      // Every state but BST_UNCHECKED counts as checked here, so the third state of a BS_3STATE
      // button looks the same as a checked one.
      Box(dc, RECT{r.left, top, r.left + size, top + size}, check != BST_UNCHECKED, radio, s.enabled);
      Text(dc, s.text, RECT{r.left + size + 4, r.top, r.right, r.bottom}, DT_SINGLELINE | DT_VCENTER | DT_LEFT,
           textColor);
      return true;
    }
    Frame(dc, r, COLOR_BTNSHADOW);
    // A second frame one pixel further in gives the default button a border twice as thick.
    if (type == BS_DEFPUSHBUTTON) Frame(dc, Inset(r, 1), COLOR_BTNSHADOW);
    // A BS_ICON button that has no image yet falls through to its text.
    if ((s.style & BS_ICON) && s.ctl->image) {
      // The icon BM_SETIMAGE gave it, centred at its own size.
      ICONINFO info{};
      BITMAP bm{};
      if (GetIconInfo(reinterpret_cast<HICON>(s.ctl->image), &info) && GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm)) {
        // An icon without a colour bitmap keeps two masks stacked in hbmMask, so its real height
        // is half the bitmap's: a 32 by 64 mask is a 32 by 32 icon.
        const LONG h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        DrawIconEx(dc, (r.left + r.right - bm.bmWidth) / 2, (r.top + r.bottom - h) / 2,
                   reinterpret_cast<HICON>(s.ctl->image), 0, 0, 0, nullptr, DI_NORMAL);
      }
      // GetIconInfo hands out new bitmaps that the caller owns, so both are deleted whether or not
      // the icon was drawn. info starts zeroed, so after a failed call there is nothing to delete.
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      return true;
    }
    Text(dc, s.text, Inset(r, 2), DT_SINGLELINE | DT_VCENTER | DT_CENTER, textColor);
    return true;
  }
  if (s.cls == u"static") {
    const DWORD type = s.style & SS_TYPEMASK;
    if (type == SS_OWNERDRAW) return false;
    // The shapes and pictures return from within the switch; the remaining types leave it and are
    // painted as text below.
    switch (type) {
      case SS_BLACKRECT: Fill(dc, r, COLOR_WINDOWFRAME); return true;
      case SS_GRAYRECT: Fill(dc, r, COLOR_BTNSHADOW); return true;
      case SS_WHITERECT: Fill(dc, r, COLOR_WINDOW); return true;
      case SS_BLACKFRAME:
      case SS_ETCHEDFRAME: Frame(dc, r, COLOR_BTNSHADOW); return true;
      case SS_ETCHEDHORZ: Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW); return true;
      case SS_ICON:
        // The icon STM_SETICON gave it, at its own size in the top-left
        // corner, over the dialog's face (nothing without one).
        if (s.ctl && s.ctl->image) {
          Fill(dc, r, COLOR_BTNFACE);
          DrawIconEx(dc, r.left, r.top, reinterpret_cast<HICON>(s.ctl->image), 0, 0, 0, nullptr, DI_NORMAL);
        }
        return true;
      // Draws nothing, yet reports the control as painted, so the parent's picture stays visible
      // and PaintOwnerDrawn is not called.
      case SS_BITMAP: return true;
    }
    Fill(dc, r, COLOR_BTNFACE);
    UINT f = DT_WORDBREAK | (type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT);
    // Without this flag DrawTextW takes "&" as the mark of an underlined letter and does not show
    // it.
    if (s.style & SS_NOPREFIX) f |= DT_NOPREFIX;
    Text(dc, s.text, r, f, textColor);
    return true;
  }
  if (s.cls == u"edit") {
    Fill(dc, r, (s.style & ES_READONLY) || !s.enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    Frame(dc, r, COLOR_BTNSHADOW);
    std::u16string shown = s.text;
    // Only the local copy is masked, one character for each UTF-16 unit; the window's text stays
    // as it is.
    if (s.ctl->passwordChar) std::fill(shown.begin(), shown.end(), s.ctl->passwordChar);
    const bool multi = s.style & ES_MULTILINE;
    Text(dc, shown, Inset(r, 2), multi ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_NOPREFIX, textColor);
    return true;
  }
  if (s.cls == u"listbox" || s.cls == u"combobox") {
    const bool combo = s.cls == u"combobox";
    const bool owner = combo ? (s.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
                             : (s.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    // The owner-drawn kinds go to PaintOwnerDrawn, which sends one WM_DRAWITEM for each list row
    // in view, or one for a combo box's field.
    if (owner) return false;
    // An itemHeight of 0 means none was set, and the font's cell height is used.
    const LONG item = s.ctl->itemHeight ? LONG(s.ctl->itemHeight) : cell;
    if (combo) {
      // The selection field with its button; the list is closed.
      const RECT field{r.left, r.top, r.right, std::min(r.bottom, r.top + item + 6)};
      // The field is the item's height plus 6 pixels, so 19 for an item of 13. Whatever part of r
      // lies below it is not painted.
      Fill(dc, field, COLOR_WINDOW);
      Frame(dc, field, COLOR_BTNSHADOW);
      // As wide as the field is high, which makes the button square unless the control is narrower
      // than that.
      const LONG bw = std::min<LONG>(field.bottom - field.top, r.right - r.left);
      const RECT button{field.right - bw, field.top, field.right, field.bottom};
      Fill(dc, Inset(button, 1), COLOR_BTNFACE);
      Fill(dc, RECT{button.left + bw / 2 - 2, button.top + bw / 2 - 1, button.left + bw / 2 + 3, button.top + bw / 2 + 1},
           COLOR_BTNSHADOW);
      // cur is negative when nothing is selected; the upper bound guards against an index past the
      // entries. In both cases the field stays empty.
      if (s.ctl->cur >= 0 && size_t(s.ctl->cur) < s.ctl->entries.size())
        Text(dc, s.ctl->entries[size_t(s.ctl->cur)].text, RECT{field.left + 3, field.top + 3, button.left, field.bottom - 3},
             DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, textColor);
      return true;
    }
    Fill(dc, r, COLOR_WINDOW);
    Frame(dc, r, COLOR_BTNSHADOW);
    LONG y = r.top + 1;
    // Starts at the first row scrolled into view and stops at the bottom border; a negative top
    // counts as 0.
    for (size_t i = size_t(std::max(0, s.ctl->top)); i < s.ctl->entries.size() && y < r.bottom - 1; ++i) {
      const RECT row{r.left + 1, y, r.right - 1, std::min(y + item, r.bottom - 1)};
      // Covers both ways of selecting: the flag on each entry, and the single current index.
      const bool sel = s.ctl->entries[i].selected || int(i) == s.ctl->cur;
      if (sel) Fill(dc, row, COLOR_HIGHLIGHT);
      Text(dc, s.ctl->entries[i].text, RECT{row.left + 2, row.top, row.right, row.bottom},
           DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, sel ? COLOR_HIGHLIGHTTEXT : textColor);
      y += item;
    }
    return true;
  }
  if (s.cls == u"msctls_trackbar32") {
    Fill(dc, r, COLOR_BTNFACE);
    const bool vert = s.style & TBS_VERT;
    const Ctl& c = *s.ctl;
    const LONG len = vert ? r.bottom - r.top : r.right - r.left;
    // At least 1, so a range with equal ends does not divide by zero below.
    const LONG span = std::max(1, c.max - c.min);
    // The thumb's centre, with a 5 pixel margin at both ends. For a length of 110, a range of 0 to
    // 10 and pos 5 it is 5 + 100 * 5 / 10 = 55.
    const LONG at = 5 + (len - 10) * (c.pos - c.min) / span;
    if (vert) {
      const LONG mx = (r.left + r.right) / 2;
      Fill(dc, RECT{mx - 1, r.top + 5, mx + 1, r.bottom - 5}, COLOR_BTNSHADOW);
      Fill(dc, RECT{r.left + 2, r.top + at - 3, r.right - 2, r.top + at + 3}, COLOR_HIGHLIGHT);
    } else {
      const LONG my = (r.top + r.bottom) / 2;
      Fill(dc, RECT{r.left + 5, my - 1, r.right - 5, my + 1}, COLOR_BTNSHADOW);
      Fill(dc, RECT{r.left + at - 3, r.top + 2, r.left + at + 3, r.bottom - 2}, COLOR_HIGHLIGHT);
    }
    return true;
  }
  if (s.cls == u"msctls_updown32") {
    Fill(dc, r, COLOR_BTNFACE);
    const LONG mid = (r.top + r.bottom) / 2;
    Frame(dc, RECT{r.left, r.top, r.right, mid}, COLOR_BTNSHADOW);
    Frame(dc, RECT{r.left, mid, r.right, r.bottom}, COLOR_BTNSHADOW);
    return true;
  }
  // The list view paints itself (custom draw); its header shows the
  // list's columns.
  if (s.cls == u"syslistview32") return false;
  // The columns belong to the list view, so they are asked of the parent. A header under any other
  // parent gets the plain box of the general case further down.
  if (s.cls == u"sysheader32" && s.parent && WindowClass(s.parent) == u"syslistview32") {
    Fill(dc, r, COLOR_BTNFACE);
    LONG x = r.left;
    for (const ListColumn& col : ListColumns(s.parent)) {
      const RECT at{x, r.top, x + col.width, r.bottom};
      Fill(dc, RECT{at.right - 1, at.top, at.right, at.bottom}, COLOR_BTNSHADOW);
      Text(dc, col.text, RECT{at.left + 4, at.top, at.right - 4, at.bottom},
           DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS, textColor);
      x += col.width;
    }
    Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_BTNSHADOW);
    return true;
  }
  if (s.cls == u"tooltips_class32") return true;  // shown only while hovered
  if (s.cls == u"toolbarwindow32") {
    Fill(dc, r, COLOR_BTNFACE);
    Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNHIGHLIGHT);
    // The gripper, then each button raised with its image place: dark when
    // enabled, grey when not; separators are gaps.
    Fill(dc, RECT{r.left + 1, r.top + 3, r.left + 3, r.bottom - 3}, COLOR_BTNSHADOW);
    for (const ToolbarItem& it : ToolbarItems(s.self)) {
      // Skipping a separator leaves the bar's face showing; the later buttons keep their places
      // because each item carries its own rectangle.
      if (it.button.fsStyle & TBSTYLE_SEP) continue;
      const RECT b{r.left + it.rect.left, r.top + it.rect.top, r.left + it.rect.right, r.top + it.rect.bottom};
      const bool on = (it.button.fsState & TBSTATE_ENABLED) != 0;
      Fill(dc, RECT{b.left, b.top, b.right - 1, b.top + 1}, COLOR_BTNHIGHLIGHT);
      Fill(dc, RECT{b.left, b.top, b.left + 1, b.bottom - 1}, COLOR_BTNHIGHLIGHT);
      Fill(dc, RECT{b.left, b.bottom - 1, b.right, b.bottom}, COLOR_BTNSHADOW);
      Fill(dc, RECT{b.right - 1, b.top, b.right, b.bottom}, COLOR_BTNSHADOW);
      const LONG cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
      Frame(dc, RECT{cx - 6, cy - 6, cx + 6, cy + 6}, on ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
      if (on) Fill(dc, RECT{cx - 3, cy - 3, cx + 3, cy + 3}, COLOR_BTNSHADOW);
    }
    return true;
  }
  if (s.cls == u"msctls_statusbar32") {
    Fill(dc, r, COLOR_BTNFACE);
    const int parts = int(SendMessageW(s.self, SB_GETPARTS, 0, 0));
    const bool simple = SendMessageW(s.self, SB_ISSIMPLE, 0, 0) != 0;
    // A status bar in simple mode shows one part, with the index 255, so the loop runs once for
    // it; otherwise it runs over the parts 0 to parts - 1.
    for (int i = simple ? 255 : 0; simple ? i == 255 : i < parts; ++i) {
      RECT pr{};
      if (!SendMessageW(s.self, SB_GETRECT, WPARAM(i), reinterpret_cast<LPARAM>(&pr))) break;
      const RECT at{r.left + pr.left, r.top + pr.top, r.left + pr.right, r.top + pr.bottom};
      Frame(dc, at, COLOR_BTNSHADOW);
      // The low word of the answer is the length and the high word holds drawing flags. One more
      // character makes room for the terminator, which the resize after the call cuts off again.
      std::u16string text(size_t(LOWORD(SendMessageW(s.self, SB_GETTEXTLENGTHW, WPARAM(i), 0))) + 1, u'\0');
      SendMessageW(s.self, SB_GETTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      Text(dc, text, RECT{at.left + 4, at.top + 1, at.right - 2, at.bottom - 1},
           DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS, COLOR_WINDOWTEXT);
      if (simple) break;
    }
    return true;
  }
  // The tree view: its visible items from the first visible one down, each
  // with its image and its label, selected or drop-highlighted ones in the
  // highlight colours; a button box with "+" or "-" before an item with
  // children when the style asks for buttons (before a root item only with
  // lines at the root).
  if (s.cls == u"systreeview32") {
    Fill(dc, r, COLOR_WINDOW);
    Frame(dc, r, COLOR_BTNSHADOW);
    auto next = [&](HTREEITEM i, UINT how) {
      return reinterpret_cast<HTREEITEM>(SendMessageW(s.self, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(i)));
    };
    // The tree view is read through its own messages, which works here because Snap has already
    // released the lock.
    auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(s.self, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    int iw = 0, ih = 0;
    if (images) ImageList_GetIconSize(images, &iw, &ih);
    for (HTREEITEM i = next(nullptr, TVGN_FIRSTVISIBLE); i; i = next(i, TVGN_NEXTVISIBLE)) {
      RECT row{}, label{};
      // FALSE asks for the whole line, TRUE for the label alone. An item without a rectangle is
      // passed over, and the walk goes on to the next.
      if (!TreeView_GetItemRect(s.self, i, &row, FALSE) || !TreeView_GetItemRect(s.self, i, &label, TRUE)) continue;
      // Item rectangles count from the control's own corner, so the limit is the height of r and
      // not r.bottom.
      if (row.top >= r.bottom - r.top) break;
      char16_t buf[260] = {};
      TVITEMW it{};
      it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
      it.hItem = i;
      it.stateMask = ~0u;
      it.pszText = buf;
      it.cchTextMax = 260;
      if (!SendMessageW(s.self, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) continue;
      const auto at = [&](RECT c) {
        // Moves an item rectangle into dc's coordinates and cuts it at the right and bottom, so
        // that it does not cover the frame.
        return RECT{r.left + c.left, r.top + c.top, std::min(r.right - 1, r.left + c.right), std::min(r.bottom - 1, r.top + c.bottom)};
      };
      const RECT text = at(label);
      const bool lit = (it.state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0;
      if (lit) Fill(dc, text, COLOR_HIGHLIGHT);
      Text(dc, buf, RECT{text.left + 2, text.top, text.right, text.bottom}, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER,
           lit ? COLOR_HIGHLIGHTTEXT : textColor);
      // x moves left from the label. With the label at 60 and images 16 wide, the image starts at
      // 60 - 18 = 42 and the button box at 42 - 12 = 30.
      LONG x = text.left;
      if (images && iw > 0) {
        x -= iw + 2;
        const int image = (it.state & TVIS_SELECTED) ? it.iSelectedImage : it.iImage;
        ImageList_Draw(images, image, dc, x, text.top + (text.bottom - text.top - ih) / 2, 0);
      }
      const bool atRoot = next(i, TVGN_PARENT) == nullptr;
      // cChildren lets an item show a button before its children exist; the TVGN_CHILD query finds
      // those already inserted.
      if ((s.style & TVS_HASBUTTONS) && (!atRoot || (s.style & TVS_LINESATROOT)) && (it.cChildren || next(i, TVGN_CHILD))) {
        const LONG mid = (text.top + text.bottom) / 2, bx = x - 12;
        // An item too close to the left edge gets no button, since the box would run over the
        // frame.
        if (bx > r.left) {
          Frame(dc, RECT{bx, mid - 4, bx + 9, mid + 5}, COLOR_BTNSHADOW);
          Fill(dc, RECT{bx + 2, mid, bx + 7, mid + 1}, COLOR_WINDOWTEXT);
          // The horizontal bar alone is the "-" of an expanded item; this vertical bar across its
          // middle turns it into a "+".
          if (!(it.state & TVIS_EXPANDED)) Fill(dc, RECT{bx + 4, mid - 2, bx + 5, mid + 3}, COLOR_WINDOWTEXT);
        }
      }
    }
    return true;
  }
  // Must stay after the branches for single classes, because the prefixes "sys" and "msctls_"
  // match several of those too. What arrives here gets an empty framed box.
  if (s.cls == u"scrollbar" || s.cls.rfind(u"sys", 0) == 0 || s.cls.rfind(u"msctls_", 0) == 0 ||
      s.cls == u"toolbarwindow32" || s.cls == u"comboboxex32" || s.cls == u"rebarwindow32") {
    Fill(dc, r, COLOR_BTNFACE);
    Frame(dc, r, COLOR_BTNSHADOW);
    return true;
  }
  // A class not known here is left to paint itself through WM_PAINT.
  return false;
}

// Owner draw of a control on its own surface.
void PaintOwnerDrawn(HWND h, const Snapshot& s) {
  // Starts at 0, 0 because the control draws on its own surface; Paint later copies the result to
  // its place in the parent's picture.
  RECT client{0, 0, s.rect.right - s.rect.left, s.rect.bottom - s.rect.top};
  const UINT disabled = s.enabled ? 0 : ODS_DISABLED;
  // The surface outlives a paint: an owner-drawn static or button starts
  // from the dialog's face, so a control that draws nothing (or less than
  // before) leaves no picture of an earlier paint.
  if (s.cls == u"button" || s.cls == u"static") {
    HDC dc = GetDC(h);
    Fill(dc, client, COLOR_BTNFACE);
    ReleaseDC(h, dc);
  }
  if (s.cls == u"button") {
    OwnerDraw(h, s, ODT_BUTTON, 0, 0, client, disabled | (s.ctl->check ? ODS_CHECKED : 0));
  } else if (s.cls == u"static") {
    OwnerDraw(h, s, ODT_STATIC, 0, 0, client, disabled);
  } else if (s.cls == u"listbox") {
    HDC dc = GetDC(h);
    Fill(dc, client, COLOR_WINDOW);
    ReleaseDC(h, dc);
    const LONG item = LONG(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0));
    LONG y = 0;
    // The same rows as in PaintBuiltIn, but each is drawn by the parent, which gets the index and
    // the entry's data.
    for (size_t i = size_t(std::max(0, s.ctl->top)); i < s.ctl->entries.size() && y < client.bottom; ++i) {
      const bool sel = s.ctl->entries[i].selected || int(i) == s.ctl->cur;
      OwnerDraw(h, s, ODT_LISTBOX, UINT(i), uintptr_t(s.ctl->entries[i].data), RECT{0, y, client.right, y + item},
                disabled | (sel ? ODS_SELECTED : 0));
      y += item;
    }
  } else if (s.cls == u"combobox") {
    const LONG item = LONG(SendMessageW(h, CB_GETITEMHEIGHT, 0, 0));
    const int cur = s.ctl->cur;
    // With nothing selected the item is UINT(-1) and the data 0, so the parent still gets a
    // message and can draw the empty field.
    OwnerDraw(h, s, ODT_COMBOBOX, cur >= 0 ? UINT(cur) : UINT(-1),
              cur >= 0 && size_t(cur) < s.ctl->entries.size() ? uintptr_t(s.ctl->entries[size_t(cur)].data) : 0,
              RECT{3, 3, client.right - 3, std::min(client.bottom, 3 + item)}, disabled);
  } else {
    // Sent straight to the window procedure, so the window has finished painting before Paint
    // copies its surface.
    SendMessageW(h, WM_PAINT, 0, 0);
  }
}

// Paints h into dc at its rectangle r (in dc's coordinates), then its
// children.
void Paint(HWND h, HDC dc, RECT r, bool top) {
  Snapshot s;
  // The window being rendered is painted even when hidden. A hidden child ends here, and its own
  // children with it.
  if (!Snap(h, &s) || (!top && !s.visible)) return;
  HFONT font = s.font ? s.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ old = SelectObject(dc, font);
  // A test window at the top keeps what its surface already shows; only its children are painted
  // over it.
  const bool painted = (top && s.testWindow) || PaintBuiltIn(s, dc, r);
  // The old font goes back before any child selects its own in the same DC.
  SelectObject(dc, old);
  if (!painted) {
    // On its own surface, then into the parent's picture.
    PaintOwnerDrawn(h, s);
    // The top window needs no copy: dc already draws on its surface.
    if (HBITMAP surface = zv::WindowSurface(h); surface && !top) {
      HDC src = zv::CreateSurfaceDC(surface);
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, SRCCOPY);
      DeleteDC(src);
    }
  }
  for (HWND c : s.children) {
    Snapshot cs;
    // The messages sent while painting may have destroyed a child listed in the snapshot; such a
    // handle is skipped.
    if (!Snap(c, &cs)) continue;
    // A child's rectangle is relative to its parent, so the offsets add up on the way down: a
    // child at 20 in a parent painted at 100 lands at 120.
    const RECT cr{r.left + cs.rect.left, r.top + cs.rect.top, r.left + cs.rect.right, r.top + cs.rect.bottom};
    // Children are painted in list order, so where siblings overlap the later one covers the
    // earlier.
    Paint(c, dc, cr, false);
  }
}

}  // namespace
}  // namespace zv::win

// Paints the window and its children onto the window's own surface, then the drag image and last
// the cursor, so that each lies above what came before. FALSE when there is no surface or no DC
// for it.
BOOL zv::RenderWindow(HWND hWnd) {
  HBITMAP surface = zv::WindowSurface(hWnd);
  if (!surface) return FALSE;
  RECT r{};
  GetClientRect(hWnd, &r);
  HDC dc = zv::CreateSurfaceDC(surface);
  if (!dc) return FALSE;
  zv::win::Paint(hWnd, dc, r, true);
  zv::PaintDragImage(hWnd, dc);
  zv::PaintCursor(hWnd, dc);
  DeleteDC(dc);
  return TRUE;
}

BOOL zv::RenderWindowPng(HWND hWnd, const std::filesystem::path& file) {
  if (!RenderWindow(hWnd)) return FALSE;
  // Looked up again after the rendering, which runs window procedures, and tested again for null
  // before it is written.
  HBITMAP surface = zv::WindowSurface(hWnd);
  return surface ? zv::WriteBitmapPng(surface, file) : FALSE;
}
