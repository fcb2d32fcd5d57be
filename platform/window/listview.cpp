// The list view in its report layout (see listview.h).
#include "platform/window/listview.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/ctlstate.h"
#include "platform/window/model.h"
#include "platform/window/timer.h"

namespace zv::win {
namespace {

// Keeps the columns, rows, selection and scroll position of a report list in a state record per
// window, and answers the list's messages from it. ListViewProc deals first with messages that
// call out to other windows (creation, painting, mouse presses) and then runs the plain LVM_ and
// scroll messages under the table's lock. Positions come from a Geometry measured afresh from the
// client area, font and image lists, which painting, hit testing and scrolling share. State
// changes are collected as Change records under the lock and sent to the parent after it is
// released, because the parent may send messages straight back.
struct Column {
  std::u16string text;
  // In pixels. Inserting a column and setting its width both clamp at 0, so column edges never run
  // backwards.
  int width = 0;
};
struct Row {
  // Indexed by subitem and grown on demand, so it can be shorter than the column list. Readers
  // check its size and treat a missing entry as empty text.
  std::vector<std::u16string> texts;
  LPARAM param = 0;
  int image = 0;
  // LVIS_ bits. The state image number sits in bits 12 to 15, counted from 1, with 0 for no image.
  UINT state = 0;
};
struct List {
  std::vector<Column> columns;
  std::vector<Row> rows;
  DWORD exStyle = 0;
  // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. The handles are borrowed: nothing here
  // destroys them, and LVM_SETIMAGELIST hands the previous one back to its caller.
  HIMAGELIST images[3] = {};
  // top is the index of the first row shown and scrollX a distance in pixels; Clamp bounds both.
  // mark is a row index, or -1 for none, and has to be moved along when rows are inserted or
  // deleted.
  int top = 0, scrollX = 0, mark = -1;
  COLORREF bk = 0xFFFFFFFF;  // the window colour until set
  bool redraw = true;
  HWND header = nullptr;
};
using Lists = ControlStates<List>;

// What the layout needs, read once per message (outside the state's lock).
struct Geometry {
  int header = 0, row = 17, stateW = 0, smallW = 0;
  RECT client{};
};

// The height of a line of the list's font. Measured on a memory device
// context: the font alone decides it, and the window's own context would
// make the window's surface (a bitmap of its size, filled) each time the
// list is created or sized, only to read the font's metrics.
int CellHeight(HWND h) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 13;
  HGDIOBJ old = nullptr;
  // WM_GETFONT sent to the list comes back through ListViewProc, which takes the state's lock, so
  // this function has to run before a caller takes that lock. With no font set, the context's
  // default font is measured.
  if (auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  const int cell = GetTextMetricsW(dc, &tm) ? int(tm.tmHeight) : 13;
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return cell;
}

// A missing list, or one whose size cannot be read, counts as 0 by 0, so it takes no room in the
// layout.
SIZE ImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return SIZE{0, 0};
  return SIZE{cx, cy};
}

// The cell height is passed in because this runs under the lock, where CellHeight must not be
// called. A cell of 13 gives a header of 19 and rows of 17; with 32-pixel small images the rows
// grow to 32.
Geometry Measure(HWND h, const List& l, int cell) {
  Geometry g;
  GetClientRect(h, &g.client);
  const SIZE state = ImageSize(l.images[LVSIL_STATE]), small = ImageSize(l.images[LVSIL_SMALL]);
  g.header = (GetWindowLongPtrW(h, GWL_STYLE) & LVS_NOCOLUMNHEADER) ? 0 : cell + 6;
  g.row = std::max({cell + 4, int(state.cy), int(small.cy)});
  g.stateW = state.cx;
  g.smallW = small.cx;
  return g;
}

int TotalWidth(const List& l) {
  int w = 0;
  for (const Column& c : l.columns) w += c.width;
  return w;
}

// An index past the last column gives the total width, so ColumnLeft(l, col + 1) is the right edge
// of col even for the last one.
int ColumnLeft(const List& l, size_t col) {
  int x = 0;
  for (size_t i = 0; i < col && i < l.columns.size(); ++i) x += l.columns[i].width;
  return x;
}

// Counts whole rows only: a client height of 100 with a header of 19 and rows of 17 gives 81 / 17
// = 4. A client area lower than the header gives 0, so callers that step by a page raise it to 1.
int PerPage(const Geometry& g) { return std::max(0, int(g.client.bottom - g.header) / std::max(1, g.row)); }

// The last page stays full: with 10 rows and 4 to a page, top goes no higher than 6. When
// everything fits, the upper bound is 0 and the list returns to its start.
void Clamp(List& l, const Geometry& g) {
  l.top = std::clamp(l.top, 0, std::max(0, int(l.rows.size()) - PerPage(g)));
  l.scrollX = std::clamp(l.scrollX, 0, std::max(0, TotalWidth(l) - int(g.client.right)));
}

// Does no range check; rows above top simply get a smaller y. With a header of 19, rows of 17 and
// top 2, item 4 runs from 19 + 2 * 17 = 53 to 70.
RECT RowRect(const List& l, const Geometry& g, int item) {
  const LONG y = g.header + LONG(item - l.top) * g.row;
  return RECT{-l.scrollX, y, TotalWidth(l) - l.scrollX, y + g.row};
}

// A column index past the end gives an empty rectangle at the right edge, which lets column 0 be
// asked for in a list that has no columns.
RECT ColumnRect(const List& l, const Geometry& g, int item, size_t col) {
  RECT r = RowRect(l, g, item);
  r.left = ColumnLeft(l, col) - l.scrollX;
  r.right = r.left + (col < l.columns.size() ? l.columns[col].width : 0);
  return r;
}

// LVIR_ICON and LVIR_LABEL in column 0.
RECT IconRect(const List& l, const Geometry& g, int item) {
  RECT c = ColumnRect(l, g, item, 0);
  // Both edges are held inside the column. In a column 20 wide with state and small images of 16,
  // the icon gets 16 to 20 and the label nothing.
  c.left = std::min(c.right, c.left + g.stateW);
  c.right = std::min(c.right, c.left + g.smallW);
  return c;
}
RECT LabelRect(const List& l, const Geometry& g, int item) {
  RECT c = ColumnRect(l, g, item, 0);
  c.left = IconRect(l, g, item).right;
  return c;
}

// Returns false and leaves *out alone for a row that does not exist or an unknown kind.
bool ItemRect(const List& l, const Geometry& g, int item, int kind, RECT* out) {
  if (item < 0 || size_t(item) >= l.rows.size()) return false;
  switch (kind) {
    case LVIR_BOUNDS: *out = RowRect(l, g, item); return true;
    case LVIR_ICON: *out = IconRect(l, g, item); return true;
    case LVIR_LABEL: *out = LabelRect(l, g, item); return true;
    case LVIR_SELECTBOUNDS:
      if (l.exStyle & LVS_EX_FULLROWSELECT) {
        *out = RowRect(l, g, item);
      } else {
        *out = LabelRect(l, g, item);
        // Without full-row selection the highlight spans the small image and label of column 0 but
        // leaves the state image out.
        out->left = ColumnRect(l, g, item, 0).left + g.stateW;
      }
      return true;
  }
  return false;
}

// The right and bottom edges are excluded, so a point on the border of two cells belongs to just
// one of them.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The hit test; sub: LVM_SUBITEMHITTEST (every column counts as a label).
int HitTest(const List& l, const Geometry& g, LVHITTESTINFO* info, bool sub) {
  info->flags = 0;
  info->iItem = -1;
  info->iSubItem = 0;
  const POINT p = info->pt;
  const int total = TotalWidth(l) - l.scrollX;
  if (p.y < g.header) info->flags |= LVHT_ABOVE;
  if (p.x >= total) info->flags |= LVHT_TORIGHT;
  if (p.x < 0) info->flags |= LVHT_TOLEFT;
  // With a header of 19, rows of 17 and top 2, y = 60 gives 2 + 41 / 17 = item 4. Above the first
  // row the item stays -1 and LVHT_ABOVE ends the test below.
  const int item = p.y >= g.header ? l.top + (p.y - g.header) / std::max(1, g.row) : -1;
  if (p.y >= g.header && size_t(item) >= l.rows.size()) info->flags |= LVHT_BELOW;
  if (info->flags) return -1;
  // The walk stops at the last column at the latest; the LVHT_TORIGHT test above has already
  // turned away points beyond it.
  size_t col = 0;
  while (col + 1 < l.columns.size() && p.x >= ColumnRect(l, g, item, col).right) ++col;
  RECT stateIcon = ColumnRect(l, g, item, 0);
  stateIcon.right = std::min(stateIcon.right, stateIcon.left + g.stateW);
  UINT on = 0;
  if (col == 0 && Inside(stateIcon, p)) on = LVHT_ONITEMSTATEICON;
  else if (col == 0 && Inside(IconRect(l, g, item), p)) on = LVHT_ONITEMICON;
  else if (col == 0 || sub || (l.exStyle & LVS_EX_FULLROWSELECT)) on = LVHT_ONITEMLABEL;
  // Reached for a point in a later column when neither sub nor full-row selection lets that column
  // count as part of the item.
  if (!on) {
    info->flags = LVHT_NOWHERE;
    return -1;
  }
  info->flags = on;
  info->iItem = item;
  if (sub) info->iSubItem = int(col);
  return item;
}

// A snapshot taken while the lock is held, so the parent can be told later without reading the row
// again, which may have moved or gone by then.
struct Change {
  int item;
  UINT oldState, newState;
  LPARAM param;
};

// Sets the state bits of the mask on one item (or every item for -1); the
// changes to tell the parent.
std::vector<Change> SetState(List& l, int item, UINT state, UINT mask) {
  std::vector<Change> out;
  for (size_t i = 0; i < l.rows.size(); ++i) {
    // An index beyond the last row matches nothing, so the result is empty and no row changes.
    if (item >= 0 && size_t(item) != i) continue;
    Row& r = l.rows[i];
    // Bits outside the mask survive: state 0x1003 with mask 0xF000 and new state 0x2000 becomes
    // 0x2003.
    const UINT next = (r.state & ~mask) | (state & mask);
    // One item has the focus.
    if ((mask & state & LVIS_FOCUSED))
      for (size_t j = 0; j < l.rows.size(); ++j)
        if (j != i && (l.rows[j].state & LVIS_FOCUSED)) {
          // The row losing the focus is recorded before the row gaining it. For item -1 the focus
          // passes from row to row and ends on the last.
          out.push_back({int(j), l.rows[j].state, l.rows[j].state & ~LVIS_FOCUSED, l.rows[j].param});
          l.rows[j].state &= ~LVIS_FOCUSED;
        }
    // Only a real difference is recorded, so setting a state that a row already has sends no
    // notification.
    if (next != r.state) out.push_back({int(i), r.state, next, r.param});
    r.state = next;
  }
  return out;
}

// Call it without the lock: the parent's handler may send list messages back, and those take the
// lock. The changes go out in the order they were made.
void Tell(HWND h, const std::vector<Change>& changes) {
  HWND parent = GetParent(h);
  if (!parent) return;
  for (const Change& c : changes) {
    NMLISTVIEW nm{};
    nm.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), LVN_ITEMCHANGED};
    nm.iItem = c.item;
    nm.uOldState = c.oldState;
    nm.uNewState = c.newState;
    nm.uChanged = LVIF_STATE_CHANGED;
    nm.lParam = c.param;
    SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  }
}

// Also sent for a press on empty space, where iItem is -1; the parent has to check for that.
void NotifyActivate(HWND h, UINT code, const LVHITTESTINFO& hit, UINT keys) {
  HWND parent = GetParent(h);
  if (!parent) return;
  NMITEMACTIVATE nm{};
  nm.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), code};
  nm.iItem = hit.iItem;
  nm.iSubItem = hit.iSubItem;
  nm.ptAction = hit.pt;
  nm.uKeyFlags = keys;
  SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// The halves are signed 16-bit values: under capture the mouse can be left of or above the client
// area, and 0xFFFF must then read as -1 rather than 65535.
POINT PointOf(LPARAM l) { return POINT{LONG(int16_t(LOWORD(l))), LONG(int16_t(HIWORD(l)))}; }

// Waits under the capture for the press to become a drag or a click.
bool DragStarts(HWND h, POINT pt) {
  SetCapture(h);
  const int dx = GetSystemMetrics(SM_CXDRAG), dy = GetSystemMetrics(SM_CYDRAG);
  bool drag = false;
  MSG m{};
  // Losing the capture to another window ends the wait with false, so the caller goes on as for a
  // click.
  while (GetCapture() == h) {
    // WM_QUIT is posted again with its exit code, since taking it here would otherwise hide it
    // from the outer message loop.
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.hwnd == h && m.message == WM_MOUSEMOVE) {
      const POINT p = PointOf(m.lParam);
      // The distance must be exceeded: with a drag width of 4, moving 4 pixels is still a click
      // and 5 starts a drag. Smaller moves are dropped here without being dispatched.
      if (std::abs(p.x - pt.x) > dx || std::abs(p.y - pt.y) > dy) {
        drag = true;
        break;
      }
    } else if (m.message == WM_LBUTTONUP) {
      break;
    } else {
      // Other messages keep flowing during the wait, so the list's rows can change before this
      // function returns.
      DispatchMessageW(&m);
    }
  }
  if (GetCapture() == h) ReleaseCapture();
  return drag;
}

// FillRect accepts a system colour index plus one in place of a brush handle; there is nothing to
// create or delete.
HBRUSH Sys(int index) { return reinterpret_cast<HBRUSH>(uintptr_t(index + 1)); }

// Returns the parent's CDRF_ flags, which steer the rest of Paint. The header is filled in on each
// call because Paint clears the structure between stages. Must run without the lock, like Tell.
LRESULT CustomDraw(HWND h, NMLVCUSTOMDRAW* cd, DWORD stage) {
  HWND parent = GetParent(h);
  if (!parent) return CDRF_DODEFAULT;
  cd->nmcd.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), NM_CUSTOMDRAW};
  cd->nmcd.dwDrawStage = stage;
  return SendMessageW(parent, WM_NOTIFY, cd->nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(cd));
}

// The default drawing of one cell: in column 0 the state and small images
// before the label, then the cell's text.
void DrawCell(HDC dc, const List& l, const Geometry& g, int i, size_t col, bool selected, bool full) {
  const Row& row = l.rows[size_t(i)];
  RECT cellRect = ColumnRect(l, g, i, col);
  if (col == 0) {
    // The stored number counts from 1 and the image list from 0: state 0x2000 shifts to 2 and
    // draws image 1. Number 0 draws nothing, but the room for the image stays reserved.
    if (l.images[LVSIL_STATE] && (row.state & LVIS_STATEIMAGEMASK))
      ImageList_Draw(l.images[LVSIL_STATE], int((row.state & LVIS_STATEIMAGEMASK) >> 12) - 1, dc, cellRect.left,
                     cellRect.top, 0);
    if (l.images[LVSIL_SMALL]) {
      const RECT icon = IconRect(l, g, i);
      ImageList_Draw(l.images[LVSIL_SMALL], row.image, dc, icon.left, icon.top, 0);
    }
    cellRect.left = LabelRect(l, g, i).left;
  }
  if (col < row.texts.size()) {
    // Without full-row selection only column 0 lies on the highlight, so the other columns keep
    // the normal text colour.
    SetTextColor(dc, GetSysColor(selected && (full || col == 0) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text{cellRect.left + 2, cellRect.top, cellRect.right - 2, cellRect.bottom};
    DrawTextW(dc, row.texts[col].c_str(), int(row.texts[col].size()), &text,
              DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS);
  }
}

void Paint(HWND h, int cell) {
  List l;
  {
    std::lock_guard g(Lists::Table().Lock());
    // Paints from a copy, because the custom draw notifications below go to the parent, which may
    // change the list in the middle of the painting. The row indices used here stay valid for the
    // copy.
    l = Lists::Table().Of(h);
  }
  if (!l.redraw) return;
  const Geometry g = Measure(h, l, cell);
  HDC dc = GetDC(h);
  if (!dc) return;
  HGDIOBJ oldFont = nullptr;
  if (auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0))) oldFont = SelectObject(dc, font);
  const COLORREF bk = l.bk == 0xFFFFFFFF ? GetSysColor(COLOR_WINDOW) : l.bk;
  HBRUSH back = CreateSolidBrush(bk);
  FillRect(dc, &g.client, back);
  DeleteObject(back);
  SetBkMode(dc, TRANSPARENT);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = g.client;
  const LRESULT first = CustomDraw(h, &cd, CDDS_PREPAINT);
  const bool focused = GetFocus() == h;
  const bool full = (l.exStyle & LVS_EX_FULLROWSELECT) != 0;
  if (!(first & CDRF_SKIPDEFAULT)) {
    // One row more than fits whole, so a row cut off at the bottom is drawn too: with top 2 and 4
    // to a page, rows 2 to 6.
    const int last = std::min(int(l.rows.size()), l.top + PerPage(g) + 1);
    for (int i = l.top; i < last; ++i) {
      const Row& row = l.rows[size_t(i)];
      const bool selected = (row.state & LVIS_SELECTED) &&
                            (focused || (GetWindowLongPtrW(h, GWL_STYLE) & LVS_SHOWSELALWAYS));
      LRESULT item = CDRF_DODEFAULT;
      if (first & CDRF_NOTIFYITEMDRAW) {
        // Cleared for each row, so nothing from the previous row or written by the parent carries
        // over.
        cd = NMLVCUSTOMDRAW{};
        cd.nmcd.hdc = dc;
        cd.nmcd.rc = RowRect(l, g, i);
        cd.nmcd.dwItemSpec = uintptr_t(i);
        // The parent gets the row's real state, even when the highlight is held back because the
        // list lacks the focus.
        cd.nmcd.uItemState = ((row.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                             ((row.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
        cd.nmcd.lItemlParam = row.param;
        item = CustomDraw(h, &cd, CDDS_ITEMPREPAINT);
      }
      if (!(item & CDRF_SKIPDEFAULT)) {
        if (selected) {
          RECT sel{};
          ItemRect(l, g, i, LVIR_SELECTBOUNDS, &sel);
          FillRect(dc, &sel, Sys(COLOR_HIGHLIGHT));
        }
        // A list without columns still gets one pass for column 0, whose rectangle has no width.
        for (size_t col = 0; col < std::max<size_t>(1, l.columns.size()); ++col) {
          RECT cellRect = ColumnRect(l, g, i, col);
          LRESULT sub = CDRF_DODEFAULT;
          if (item & CDRF_NOTIFYSUBITEMDRAW) {
            // The structure still carries the row's index, state and param from the item stage;
            // only the rectangle and the column are replaced.
            cd.nmcd.rc = cellRect;
            cd.iSubItem = int(col);
            sub = CustomDraw(h, &cd, CDDS_SUBITEM | CDDS_ITEMPREPAINT);
          }
          if (!(sub & CDRF_SKIPDEFAULT)) DrawCell(dc, l, g, i, col, selected, full);
          if (sub & CDRF_NOTIFYPOSTPAINT) {
            // The cell's own post-paint stage, after its default drawing.
            cd.nmcd.rc = cellRect;
            cd.iSubItem = int(col);
            CustomDraw(h, &cd, CDDS_SUBITEM | CDDS_ITEMPOSTPAINT);
          }
        }
      }
      if (item & CDRF_NOTIFYPOSTPAINT) {
        // The cell stages may have left a cell's rectangle and column here, so both go back to the
        // whole row.
        cd.nmcd.rc = RowRect(l, g, i);
        cd.iSubItem = 0;
        CustomDraw(h, &cd, CDDS_ITEMPOSTPAINT);
      }
    }
    if (l.exStyle & LVS_EX_GRIDLINES) {
      // A line below each row and right of each column, over the page.
      const int total = TotalWidth(l) - l.scrollX;
      // Starts on the last pixel line of the first row: header 19 and row 17 give y = 35. The
      // lines go on below the last item to the bottom of the client area.
      for (int y = g.header + g.row - 1; y < g.client.bottom; y += g.row) {
        RECT line{0, y, std::min<LONG>(total, g.client.right), y + 1};
        FillRect(dc, &line, Sys(COLOR_BTNFACE));
      }
      for (size_t col = 0; col < l.columns.size(); ++col) {
        // The last pixel column inside each column: widths of 50 and 30, unscrolled, give lines at
        // 49 and 79.
        const LONG x = ColumnLeft(l, col + 1) - l.scrollX - 1;
        RECT line{x, g.header, x + 1, g.client.bottom};
        FillRect(dc, &line, Sys(COLOR_BTNFACE));
      }
    }
  }
  if (first & CDRF_NOTIFYPOSTPAINT) {
    cd = NMLVCUSTOMDRAW{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = g.client;
    CustomDraw(h, &cd, CDDS_POSTPAINT);
  }
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(h, dc);
}

// The header along the top: made on first need, kept as wide as the client
// area and as high as the header row.
void PlaceHeader(HWND h, int cell) {
  const bool none = (GetWindowLongPtrW(h, GWL_STYLE) & LVS_NOCOLUMNHEADER) != 0;
  HWND header = nullptr;
  {
    // Held for the read alone. Creating or moving the header can send messages to the list, whose
    // procedure takes the same lock.
    std::lock_guard g(Lists::Table().Lock());
    header = Lists::Table().Of(h).header;
  }
  if (none) return;
  RECT client{};
  GetClientRect(h, &client);
  if (!header || !IsWindow(header)) {
    header = CreateWindowExW(0, u"SysHeader32", u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, cell + 6, h, nullptr,
                             nullptr, nullptr);
    std::lock_guard g(Lists::Table().Lock());
    Lists::Table().Of(h).header = header;
  } else {
    // The height cell + 6 must match the header height in Measure, or the first row would overlap
    // the header or leave a gap below it.
    MoveWindow(header, 0, 0, client.right, cell + 6, FALSE);
  }
}

// The row's drag image: its small image and label (column 0) on the
// window colour, in a one-image list; *at gets its top-left corner.
HIMAGELIST DragImage(HWND h, int item, POINT* at, int cell) {
  RECT icon{}, label{};
  std::u16string text;
  HIMAGELIST small = nullptr;
  int image = 0;
  {
    // Everything needed from the state is copied out here, so the drawing below, which sends
    // WM_GETFONT to the list, runs without the lock.
    std::lock_guard g(Lists::Table().Lock());
    const List& l = Lists::Table().Of(h);
    const Geometry geo = Measure(h, l, cell);
    if (!ItemRect(l, geo, item, LVIR_ICON, &icon) || !ItemRect(l, geo, item, LVIR_LABEL, &label)) return nullptr;
    const Row& r = l.rows[size_t(item)];
    text = r.texts.empty() ? u"" : r.texts[0];
    small = l.images[LVSIL_SMALL];
    image = r.image;
  }
  // Runs from the small image to the end of the label, without the state image: a column of 100
  // with two 16-pixel images gives a width of 84.
  const int w = int(label.right - icon.left), height = int(label.bottom - label.top);
  if (w <= 0 || height <= 0) return nullptr;
  HDC screen = GetDC(h);
  HDC dc = screen ? CreateCompatibleDC(screen) : nullptr;
  HBITMAP bmp = dc ? CreateCompatibleBitmap(screen, w, height) : nullptr;
  if (screen) ReleaseDC(h, screen);
  // Also catches a failed screen or memory context, since bmp is null then as well.
  if (!bmp) {
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  const RECT all{0, 0, w, height};
  FillRect(dc, &all, Sys(COLOR_WINDOW));
  if (small) ImageList_Draw(small, image, dc, 0, 0, 0);
  auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  // The bitmap starts at the icon's left edge, so the label is shifted to match: 16 pixels of icon
  // put the text at 18.
  RECT tr{int(label.left - icon.left) + 2, 0, w - 2, height};
  DrawTextW(dc, text.c_str(), int(text.size()), &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
  // The bitmap has to leave the context before ImageList_Add can use it. The list takes its own
  // copy of the pixels, so bmp is deleted whether or not adding worked.
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  HIMAGELIST list = ImageList_Create(w, height, ILC_COLOR32, 1, 0);
  if (list && ImageList_Add(list, bmp, nullptr) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  DeleteObject(bmp);
  // In client coordinates, and written only on success. The returned image list belongs to the
  // caller.
  if (list && at) *at = POINT{icon.left, icon.top};
  return list;
}

}  // namespace

// Returns copies, so the caller can use them after the lock is released.
std::vector<ListColumn> ListColumns(HWND list) {
  std::lock_guard g(Lists::Table().Lock());
  std::vector<ListColumn> out;
  for (const Column& c : Lists::Table().Of(list).columns) out.push_back(ListColumn{c.text, c.width});
  return out;
}

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCDESTROY:
      Lists::Table().Drop(h);
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CREATE:
    case WM_SIZE:
    case WM_SETFONT: {
      const LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
      // Comes after the default handling, which stores a new font that CellHeight then reads back
      // through WM_GETFONT.
      PlaceHeader(h, CellHeight(h));
      return r;
    }
    case WM_PAINT:
      Paint(h, CellHeight(h));
      return 0;
    case LVM_CREATEDRAGIMAGE:
      return reinterpret_cast<LRESULT>(DragImage(h, int(wParam), reinterpret_cast<POINT*>(lParam), CellHeight(h)));
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Taken before the lock, since a focus change sends messages to this window and to the one
      // losing it.
      SetFocus(h);
      const int cell = CellHeight(h);
      LVHITTESTINFO hit{};
      hit.pt = PointOf(lParam);
      std::vector<Change> changes;
      bool several = false, wasSelected = false;
      {
        std::lock_guard g(Lists::Table().Lock());
        List& l = Lists::Table().Of(h);
        const Geometry geo = Measure(h, l, cell);
        // Tested with every column counting as a label, so the notification can name the subitem.
        // The next line then drops the item again if a later column was hit without full-row
        // selection.
        HitTest(l, geo, &hit, true);
        if (!(l.exStyle & LVS_EX_FULLROWSELECT) && hit.iSubItem > 0) hit.iItem = -1;
        // Toggling needs a left press in a multi-select list; a right press or double click with
        // Ctrl held selects as a plain one does.
        const bool ctrl = (wParam & MK_CONTROL) && msg == WM_LBUTTONDOWN &&
                          !(GetWindowLongPtrW(h, GWL_STYLE) & LVS_SINGLESEL);
        int selectedCount = 0;
        for (const Row& r : l.rows) selectedCount += (r.state & LVIS_SELECTED) ? 1 : 0;
        if (hit.iItem >= 0) {
          wasSelected = (l.rows[size_t(hit.iItem)].state & LVIS_SELECTED) != 0;
          // A press on one of several selected rows leaves the selection alone for now, so they
          // can be dragged together. It shrinks to the one row further down, once the press has
          // proved to be a click.
          several = wasSelected && selectedCount > 1;
          if (ctrl) {
            changes = SetState(l, hit.iItem, wasSelected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
          } else if (!wasSelected) {
            // Clearing first makes the parent hear of the deselected rows before the newly
            // selected one.
            changes = SetState(l, -1, 0, LVIS_SELECTED);
            auto more = SetState(l, hit.iItem, LVIS_SELECTED, LVIS_SELECTED);
            changes.insert(changes.end(), more.begin(), more.end());
          }
          auto focus = SetState(l, hit.iItem, LVIS_FOCUSED, LVIS_FOCUSED);
          changes.insert(changes.end(), focus.begin(), focus.end());
          l.mark = hit.iItem;
        } else if (!ctrl) {
          changes = SetState(l, -1, 0, LVIS_SELECTED);
        }
      }
      Tell(h, changes);
      if (msg == WM_LBUTTONDBLCLK) {
        NotifyActivate(h, NM_DBLCLK, hit, UINT(wParam));
        return 0;
      }
      if (msg == WM_RBUTTONDOWN) {
        NotifyActivate(h, NM_RCLICK, hit, UINT(wParam));
        return 0;
      }
      // Does not return until the button is up, the drag distance is passed or the capture is
      // lost. A press on empty space skips the wait, so its NM_CLICK goes out at once.
      if (hit.iItem >= 0 && DragStarts(h, hit.pt)) {
        NMLISTVIEW nm{};
        nm.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), LVN_BEGINDRAG};
        nm.iItem = hit.iItem;
        nm.ptAction = hit.pt;
        if (HWND parent = GetParent(h)) SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        return 0;
      }
      if (several && !(wParam & MK_CONTROL)) {
        // A plain click on one of several selected items: it alone stays.
        std::vector<Change> alone;
        {
          std::lock_guard g(Lists::Table().Lock());
          List& l = Lists::Table().Of(h);
          // Rows may have been deleted by messages dispatched during the wait, so the index is
          // checked again.
          if (size_t(hit.iItem) < l.rows.size()) {
            alone = SetState(l, -1, 0, LVIS_SELECTED);
            auto more = SetState(l, hit.iItem, LVIS_SELECTED, LVIS_SELECTED);
            alone.insert(alone.end(), more.begin(), more.end());
          }
        }
        Tell(h, alone);
      }
      NotifyActivate(h, NM_CLICK, hit, UINT(wParam));
      return 0;
    }
  }
  // Measured before the lock is taken, as CellHeight sends a message back to this procedure. A
  // case below that calls geometry() must be listed here, or it computes with a cell of 13
  // whatever the font; the others do not use the value.
  const int cell = (msg == LVM_HITTEST || msg == LVM_SUBITEMHITTEST || msg == LVM_GETITEMRECT ||
                    msg == LVM_GETSUBITEMRECT || msg == LVM_GETCOUNTPERPAGE || msg == LVM_SCROLL ||
                    msg == LVM_ENSUREVISIBLE || msg == WM_VSCROLL || msg == WM_HSCROLL || msg == LVM_SETIMAGELIST)
                       ? CellHeight(h)
                       : 13;
  std::vector<Change> changes;
  LRESULT result = 0;
  bool handled = true;
  {
    std::lock_guard g(Lists::Table().Lock());
    List& l = Lists::Table().Of(h);
    auto geometry = [&] { return Measure(h, l, cell); };
    switch (msg) {
      case LVM_INSERTCOLUMNW: {
        const auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!col) return -1;
        Column k;
        if ((col->mask & LVCF_TEXT) && col->pszText) k.text = Text(col->pszText);
        if (col->mask & LVCF_WIDTH) k.width = std::max(0, col->cx);
        // An index past the end appends, and the result tells the caller where the column really
        // went.
        const size_t at = std::min(size_t(wParam), l.columns.size());
        l.columns.insert(l.columns.begin() + std::ptrdiff_t(at), std::move(k));
        result = LRESULT(at);
        break;
      }
      case LVM_DELETECOLUMN:
        if (wParam >= l.columns.size()) return FALSE;
        l.columns.erase(l.columns.begin() + std::ptrdiff_t(wParam));
        result = TRUE;
        break;
      case LVM_GETCOLUMNWIDTH:
        result = wParam < l.columns.size() ? l.columns[wParam].width : 0;
        break;
      case LVM_SETCOLUMNWIDTH:
        if (wParam >= l.columns.size()) return FALSE;
        l.columns[wParam].width = std::max(0, int(int16_t(LOWORD(lParam))));
        result = TRUE;
        break;
      case LVM_INSERTITEMW: {
        const auto* it = reinterpret_cast<const LVITEMW*>(lParam);
        if (!it || it->iSubItem != 0 || it->iItem < 0) return -1;
        Row r;
        r.texts.resize(1);
        // LPSTR_TEXTCALLBACKW is a marker value and not a readable pointer, so it is ruled out
        // before the text is read.
        if ((it->mask & LVIF_TEXT) && it->pszText && it->pszText != LPSTR_TEXTCALLBACKW)
          r.texts[0] = Text(it->pszText);
        if (it->mask & LVIF_PARAM) r.param = it->lParam;
        if (it->mask & LVIF_IMAGE) r.image = it->iImage;
        if (it->mask & LVIF_STATE) r.state = it->state & it->stateMask;
        const size_t at = std::min(size_t(it->iItem), l.rows.size());
        l.rows.insert(l.rows.begin() + std::ptrdiff_t(at), std::move(r));
        // The mark stays with its row: mark 3 becomes 4 after an insert at 1. A mark of -1 is
        // never moved, as at is not negative.
        if (l.mark >= int(at)) ++l.mark;
        result = LRESULT(at);
        break;
      }
      case LVM_SETITEMW:
      case LVM_SETITEMTEXTW: {
        const auto* it = reinterpret_cast<const LVITEMW*>(lParam);
        // LVM_SETITEMTEXTW names the row in wParam and ignores the structure's mask; LVM_SETITEMW
        // names it in iItem.
        const int index = msg == LVM_SETITEMTEXTW ? int(wParam) : it ? it->iItem : -1;
        // The limit of 255 also bounds how far one call can grow a row's texts.
        if (!it || index < 0 || size_t(index) >= l.rows.size() || it->iSubItem < 0 || it->iSubItem > 255)
          return FALSE;
        Row& r = l.rows[size_t(index)];
        if (msg == LVM_SETITEMTEXTW || (it->mask & LVIF_TEXT)) {
          if (r.texts.size() <= size_t(it->iSubItem)) r.texts.resize(size_t(it->iSubItem) + 1);
          r.texts[size_t(it->iSubItem)] =
              it->pszText && it->pszText != LPSTR_TEXTCALLBACKW ? Text(it->pszText) : u"";
        }
        // Param, image and state belong to the whole row, so they are taken only with subitem 0.
        if (msg == LVM_SETITEMW && it->iSubItem == 0) {
          if (it->mask & LVIF_PARAM) r.param = it->lParam;
          if (it->mask & LVIF_IMAGE) r.image = it->iImage;
          if (it->mask & LVIF_STATE) changes = SetState(l, index, it->state, it->stateMask);
        }
        result = TRUE;
        break;
      }
      case LVM_GETITEMW: {
        auto* it = reinterpret_cast<LVITEMW*>(lParam);
        if (!it || it->iItem < 0 || size_t(it->iItem) >= l.rows.size() || it->iSubItem < 0) return FALSE;
        const Row& r = l.rows[size_t(it->iItem)];
        if (it->mask & LVIF_TEXT)
          CopyOut(size_t(it->iSubItem) < r.texts.size() ? r.texts[size_t(it->iSubItem)] : u"", it->pszText,
                  it->cchTextMax);
        if (it->mask & LVIF_PARAM) it->lParam = r.param;
        if (it->mask & LVIF_IMAGE) it->iImage = r.image;
        if (it->mask & LVIF_STATE) it->state = r.state & it->stateMask;
        result = TRUE;
        break;
      }
      case LVM_GETITEMTEXTW: {
        auto* it = reinterpret_cast<LVITEMW*>(lParam);
        if (!it || wParam >= l.rows.size()) return 0;
        const auto& texts = l.rows[wParam].texts;
        // A subitem without stored text reads as empty; a negative one becomes a huge size_t and
        // ends up there too.
        result = CopyOut(size_t(it->iSubItem) < texts.size() ? texts[size_t(it->iSubItem)] : u"", it->pszText,
                         it->cchTextMax);
        break;
      }
      case LVM_SETITEMSTATE: {
        const auto* it = reinterpret_cast<const LVITEMW*>(lParam);
        const int index = int(intptr_t(wParam));
        // An index of -1 means all rows, as in SetState.
        if (!it || index < -1 || index >= int(l.rows.size())) return FALSE;
        changes = SetState(l, index, it->state, it->stateMask);
        result = TRUE;
        break;
      }
      case LVM_GETITEMSTATE:
        result = wParam < l.rows.size() ? LRESULT(l.rows[wParam].state & UINT(lParam)) : 0;
        break;
      case LVM_GETNEXTITEM: {
        result = -1;
        const UINT want = UINT(LOWORD(lParam)) & (LVNI_SELECTED | LVNI_FOCUSED);
        // The search starts after the given row, so -1 begins at row 0. With neither flag asked
        // for, want is 0 and the very next row matches.
        for (int i = std::max(0, int(intptr_t(wParam)) + 1); i < int(l.rows.size()); ++i)
          if ((l.rows[size_t(i)].state & want) == want) {
            result = i;
            break;
          }
        break;
      }
      case LVM_GETSELECTEDCOUNT:
        result = std::count_if(l.rows.begin(), l.rows.end(), [](const Row& r) { return r.state & LVIS_SELECTED; });
        break;
      case LVM_SETSELECTIONMARK: {
        const int old = l.mark;
        l.mark = int(lParam) < int(l.rows.size()) ? int(lParam) : -1;
        result = old;
        break;
      }
      case LVM_GETSELECTIONMARK:
        result = l.mark;
        break;
      case LVM_GETITEMCOUNT:
        result = LRESULT(l.rows.size());
        break;
      case LVM_DELETEITEM:
        if (wParam >= l.rows.size()) return FALSE;
        l.rows.erase(l.rows.begin() + std::ptrdiff_t(wParam));
        // Deleting the marked row clears the mark; deleting one before it moves the mark down by
        // one, so mark 4 becomes 3.
        if (l.mark == int(wParam)) l.mark = -1;
        else if (l.mark > int(wParam)) --l.mark;
        result = TRUE;
        break;
      case LVM_DELETEALLITEMS:
        l.rows.clear();
        l.top = 0;
        l.mark = -1;
        result = TRUE;
        break;
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A mask of 0 replaces all the bits. Otherwise only masked bits change: old 0x20 with mask
        // 1 and value 1 gives 0x21.
        const DWORD old = l.exStyle, mask = wParam ? DWORD(wParam) : 0xFFFFFFFFu;
        l.exStyle = (l.exStyle & ~mask) | (DWORD(lParam) & mask);
        result = LRESULT(old);
        break;
      }
      case LVM_GETEXTENDEDLISTVIEWSTYLE:
        result = LRESULT(l.exStyle);
        break;
      case LVM_SETIMAGELIST:
        if (wParam > 2) return 0;
        result = reinterpret_cast<LRESULT>(std::exchange(l.images[wParam], reinterpret_cast<HIMAGELIST>(lParam)));
        // Another image size can change the row height and with it the rows per page, so the
        // scroll position is bounded again.
        Clamp(l, geometry());
        break;
      case LVM_GETIMAGELIST:
        result = wParam <= 2 ? reinterpret_cast<LRESULT>(l.images[wParam]) : 0;
        break;
      case LVM_SETBKCOLOR:
        // Cutting to 24 bits keeps a set colour distinct from 0xFFFFFFFF, which stands for the
        // window colour.
        l.bk = COLORREF(lParam) & 0xFFFFFF;
        result = TRUE;
        break;
      case LVM_GETBKCOLOR:
        result = LRESULT(l.bk == 0xFFFFFFFF ? GetSysColor(COLOR_WINDOW) : l.bk);
        break;
      case LVM_GETHEADER:
        result = reinterpret_cast<LRESULT>(l.header);
        break;
      case LVM_HITTEST:
      case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info) return -1;
        result = HitTest(l, geometry(), info, msg == LVM_SUBITEMHITTEST);
        break;
      }
      case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        // The rectangle is input too: left holds the LVIR_ kind and is read before the result
        // overwrites it.
        result = r && ItemRect(l, geometry(), int(wParam), int(r->left), r);
        break;
      }
      case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || wParam >= l.rows.size() || r->top < 0) return FALSE;
        const Geometry geo = geometry();
        // The caller passes the subitem in top and the kind in left, both read before *r is
        // written. The kind matters for subitem 0 only; other columns give the whole cell.
        const int sub = int(r->top), kind = int(r->left);
        if (sub > 0 && size_t(sub) >= l.columns.size()) return FALSE;
        if (sub == 0) {
          result = ItemRect(l, geo, int(wParam), kind, r);
        } else {
          *r = ColumnRect(l, geo, int(wParam), size_t(sub));
          result = TRUE;
        }
        break;
      }
      case LVM_GETTOPINDEX:
        result = l.top;
        break;
      case LVM_GETCOUNTPERPAGE:
        result = PerPage(geometry());
        break;
      case LVM_SCROLL: {
        const Geometry geo = geometry();
        const int dy = int(intptr_t(lParam)), row = std::max(1, geo.row);
        // Pixels are rounded to the nearest whole row, alike in both directions: with rows of 17,
        // 25 moves one row, 26 moves two and -26 moves two back.
        l.top += (dy >= 0 ? dy + row / 2 : dy - row / 2) / row;
        l.scrollX += int(intptr_t(wParam));
        Clamp(l, geo);
        result = TRUE;
        break;
      }
      case LVM_ENSUREVISIBLE: {
        const Geometry geo = geometry();
        const int i = int(wParam);
        if (i < 0 || size_t(i) >= l.rows.size()) return FALSE;
        // Scrolls no further than needed: a row above becomes the first, a row below the last
        // whole one. With 4 to a page and top 0, item 6 gives top 3, showing rows 3 to 6.
        if (i < l.top) l.top = i;
        else if (i >= l.top + std::max(1, PerPage(geo))) l.top = i - std::max(1, PerPage(geo)) + 1;
        Clamp(l, geo);
        result = TRUE;
        break;
      }
      case WM_VSCROLL: {
        const Geometry geo = geometry();
        const WORD code = LOWORD(wParam);
        // The steps may overshoot either end; Clamp brings top back into range.
        if (code == SB_LINEUP) --l.top;
        if (code == SB_LINEDOWN) ++l.top;
        if (code == SB_PAGEUP) l.top -= std::max(1, PerPage(geo));
        if (code == SB_PAGEDOWN) l.top += std::max(1, PerPage(geo));
        Clamp(l, geo);
        break;
      }
      case WM_HSCROLL: {
        const WORD code = LOWORD(wParam);
        if (code == SB_LINEUP) l.scrollX -= 8;
        if (code == SB_LINEDOWN) l.scrollX += 8;
        Clamp(l, geometry());
        break;
      }
      case WM_SETREDRAW:
        l.redraw = wParam != 0;
        break;
      default:
        handled = false;
    }
  }
  // Called after the lock is released, because default handling can send further messages to this
  // window.
  if (!handled) return DefWindowProcW(h, msg, wParam, lParam);
  Tell(h, changes);
  return result;
}

}  // namespace zv::win
