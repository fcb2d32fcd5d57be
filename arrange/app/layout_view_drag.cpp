// The layout view's drags. A drag of tree items shows a drop highlight and
// an insertion mark after the item under the pointer when the selection may
// go there; a drag of a page thumbnail shows an insertion bar beside (or,
// on a 4-up page in the reversed-N order, above or below) the page under
// the pointer, or a frame around an empty slot, and scrolls the sheet list
// when the pointer stays above or below the three rows in view. The drop
// hands the move to the document with flags that tell where the pages
// land, then brings the tree and the sheet list up to date.
#include <algorithm>
#include <string>
#include <vector>

#include "arrange/app/layout_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/node_lookup.h"
#include "arrange/app/command_scope.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/printblt.h"
#include "platform/window/dragimage.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"
#include "platform/window/treeview.h"

namespace zv::arr {

namespace {

constexpr UINT kDropTitleText = 10000, kDropRefusedText = 10004;
constexpr int kTreeDragHotSpot = 15, kThumbDragHotSpot = 8;
// Pixels of exactly this green become transparent in the drag image, so a page pixel of the same
// colour would show through as well.
constexpr COLORREF kThumbDragMask = RGB(0, 255, 0);

// A window's redrawing held for a handler (no invalidation at its end).
class HeldRedraw {
 public:
  // WM_SETREDRAW is a switch and not a counter: when two holds on one window are nested, the end
  // of the inner one turns drawing back on for the outer one too. A null window makes both ends do
  // nothing.
  explicit HeldRedraw(HWND h) : h_(h) {
    if (h_) SendMessageW(h_, WM_SETREDRAW, FALSE, 0);
  }
  ~HeldRedraw() {
    if (h_) SendMessageW(h_, WM_SETREDRAW, TRUE, 0);
  }
  // A copy would turn the redrawing on at its own end, while the first object still means to hold
  // it.
  HeldRedraw(const HeldRedraw&) = delete;
  HeldRedraw& operator=(const HeldRedraw&) = delete;

 private:
  HWND h_;
};

// Compares the window class, so another tree control under the pointer passes as well as the
// view's own.
bool IsTreeWindow(HWND h) { return h && WindowClass(h) == u"systreeview32"; }

// The right and bottom edges lie outside, as usual for a RECT, so a point on the border of two
// adjoining slots belongs to one of them.
bool Within(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT CellBounds(HWND list, int row, int column) {
  // The message reads its input from the rectangle it fills: the column goes into top and the
  // wanted part into left before the call.
  RECT r{};
  r.top = column;
  r.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
  return r;
}

// The insertion bar's side: on a 4-up page in the reversed-N order by the
// vertical half of the slot, else by the horizontal half.
bool BarIsBeside(const CPageData& p) { return !(p.GetPagesPerSheet() == 4 && p.GetLayoutOrder() == 2); }
// The middle itself counts as before. For a slot from x = 10 to x = 50 the middle is 30, so x = 30
// gives false and x = 31 gives true.
bool AfterHalf(const RECT& slot, POINT pt, bool beside) {
  return beside ? pt.x > (slot.left + slot.right) / 2 : pt.y > (slot.top + slot.bottom) / 2;
}

// The list's sheet-cell feedback drawn on its own DC.
class ListFeedback : public ISheetList {
 public:
  // One DC is taken for the object's whole life and given back in the destructor. What is drawn on
  // it is outside the list's own painting, so ThumbnailDragMove has to erase the old mark itself.
  explicit ListFeedback(HWND list) : list_(list), dc_(::GetDC(list)) {}
  ~ListFeedback() override {
    if (dc_) ::ReleaseDC(list_, dc_);
  }
  bool GetCellRect(int row, int column, RECT* out) const override {
    if (!out) return false;
    *out = CellBounds(list_, row, column);
    return true;
  }
  // This is the header's client rectangle, which starts at 0, 0 in the header's own coordinates.
  // False comes back when the list has no header, and the caller's rectangle then keeps its
  // earlier value.
  bool GetHeaderRect(RECT* out) const override {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
    return out && header && GetClientRect(header, out);
  }
  HDC GetDC() override { return dc_; }
  // Does nothing on purpose: the DC belongs to the object, and releasing it after one drawing step
  // would leave the later ones without it.
  void ReleaseDC(HDC) override {}
  void Bar(const RECT& slot, HBRUSH brush, bool after, bool beside) {
    if (dc_ && brush) DrawInsertionBar(dc_, *this, slot, brush, after, beside);
  }
  // A frame one pixel outside the rectangle.
  void Frame(const RECT& r, HBRUSH brush) {
    // FrameRect draws its line just inside the rectangle given, so growing it by one pixel puts
    // the line around the slot and not over it. A slot of 10, 10, 50, 70 gives 9, 9, 51, 71.
    RECT f{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
    if (dc_ && brush) FrameRect(dc_, &f, brush);
  }

 private:
  HWND list_;
  HDC dc_;
};

// Where a point over a thumbnail cell falls: whether the cell shows a sheet
// (found, with its first page), and whether the point lies on that sheet
// (onSheet, with the slot under the point and its position in hit).
struct CellPoint {
  bool found = false;
  bool onSheet = false;
  const CPageData* first = nullptr;
  SheetHit hit;
  RECT slot{};
};

// Looks in two steps: first whether the cell holds a sheet at all, then where on it the point
// falls. Callers test found before onSheet, and slot has a meaning only when onSheet is true.
CellPoint HitCellSheet(const CCombinedJob* combined, HWND list, int row, int column, POINT pt) {
  CellPoint at;
  // With position -1 the search gives the sheet's first page and not the page of one slot.
  at.hit.position = -1;
  at.found = FindPageAtCellPosition(combined, row, column, &at.hit);
  if (!at.found) return at;
  // Kept apart before HitTestSheet gets the same hit to write to, so that first still names the
  // sheet's first page afterwards.
  at.first = at.hit.page;
  at.onSheet = HitTestSheet(combined, CellBounds(list, row, column), pt, &at.slot, &at.hit);
  return at;
}

// The slot of an empty back cell under the pointer: the pointer taken into
// the row's front cell, that cell's slot under it, shifted back into the
// back cell. The front page comes back in *front.
bool BackCellSlot(const CCombinedJob* combined, HWND list, int row, POINT pt, RECT* slot, SheetHit* front) {
  // The search is aimed at column 2, the front side, because an empty back cell has no page from
  // which a slot could be worked out.
  front->row = row;
  front->column = 2;
  front->position = -1;
  if (!FindPageAtCellPosition(combined, row, 2, front)) return false;
  const RECT f = CellBounds(list, row, 2), b = CellBounds(list, row, 3);
  // With the front cell at x = 200 and the back cell at x = 350, dx is 150. A pointer at x = 400
  // is tested at 250, and a front slot from 210 to 290 comes back as 360 to 440.
  const LONG dx = b.left - f.left, dy = b.top - f.top;
  if (!HitTestSheet(combined, f, POINT{pt.x - dx, pt.y - dy}, slot, front)) return false;
  *slot = RECT{slot->left + dx, slot->top + dy, slot->right + dx, slot->bottom + dy};
  return true;
}

}  // namespace

// ---- The tree drag ------------------------------------------------------------

LRESULT COrleskView2::BeginTreeDrag(const NMTREEVIEWW& nm) {
  // Forgets the target of an earlier drag, which a drop outside the tree leaves set.
  treeTarget_ = nullptr;
  HIMAGELIST image = StartTreeDrag(tree_, nm, kTreeDragHotSpot);
  if (!image) return 0;
  treeDrag_ = true;
  // The view owns the drag image. One left from an earlier drag is destroyed before the new handle
  // takes its place.
  if (treeDragImage_) ImageList_Destroy(treeDragImage_);
  treeDragImage_ = image;
  dragSource_ = nm.hdr.hwndFrom;
  // Both are shared system cursors, so nothing has to destroy them.
  arrowCursor_ = LoadCursorW(nullptr, IDC_ARROW);
  noCursor_ = LoadCursorW(nullptr, IDC_NO);
  return 0;
}

// Works out the target afresh at each mouse move and leaves it in treeTarget_, which TreeDrop uses
// without testing the position again. A null target shows the "no" cursor and clears the
// highlight.
void COrleskView2::TreeDragMove(POINT screen) {
  const HWND t = tree_.Hwnd();
  SendMessageW(t, TVM_SETINSERTMARK, 0, 0);
  ImageList_DragMove(screen.x, screen.y);
  // The drag image is hidden while the tree changes its highlight and mark beneath it; otherwise
  // the image would leave traces of the old picture behind.
  ImageList_DragShowNolock(FALSE);
  HTREEITEM target = nullptr;
  if (IsTreeWindow(WindowFromPoint(screen))) {
    TVHITTESTINFO hit{};
    hit.pt = screen;
    // TVM_HITTEST expects client coordinates, while the pointer comes in screen coordinates.
    ScreenToClient(t, &hit.pt);
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (item && CanMoveSelectionDefault() && IsValidDropTarget(item)) target = item;
  }
  treeTarget_ = target;
  SetCursor(target ? arrowCursor_ : noCursor_);
  SendMessageW(t, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(target));
  // TRUE puts the mark after the item, which matches the drop: the pages land behind the target.
  if (target) SendMessageW(t, TVM_SETINSERTMARK, TRUE, reinterpret_cast<LPARAM>(target));
  ImageList_DragShowNolock(TRUE);
}

void COrleskView2::TreeDrop(POINT screen) {
  const HWND t = tree_.Hwnd();
  HeldRedraw hold(t);
  // The flag goes before the capture, so a mouse message that arrives during the rest of the drop
  // finds no drag running and OnDragMouse ignores it.
  treeDrag_ = false;
  ReleaseCapture();
  // The wait cursor while the drop runs, the arrow after it (what the
  // desktop shows at the next mouse message once the capture is gone).
  SetCursor(arrowCursor_ ? arrowCursor_ : LoadCursorW(nullptr, IDC_ARROW));
  CWaitCursor wait;
  // The image leaves the screen and the drag ends before its image list is destroyed.
  ImageList_DragLeave(nullptr);
  ImageList_EndDrag();
  if (treeDragImage_) ImageList_Destroy(treeDragImage_);
  treeDragImage_ = nullptr;
  SendMessageW(t, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  // The move runs when the drag began in a tree and the pointer is still over one; elsewhere the
  // drop ends the drag without moving pages.
  if (IsTreeWindow(dragSource_) && IsTreeWindow(WindowFromPoint(screen))) {
    SendMessageW(t, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    SendMessageW(t, TVM_SETINSERTMARK, 0, 0);
    if (treeTarget_) {
      MoveSelectionTo(treeTarget_, kDropFromTree);
      treeTarget_ = nullptr;
    }
  }
  dragSource_ = nullptr;
  // The whole view with its children drawn again.
  for (HWND h : {Hwnd(), t, list_}) {
    if (!h) continue;
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
  }
}

// ---- The thumbnail drag ----------------------------------------------------------

LRESULT COrleskView2::BeginThumbnailDrag(const NMLISTVIEW& nm) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !list_) return 0;
  SetFocus(list_);
  LVHITTESTINFO hit{};
  hit.pt = nm.ptAction;
  SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Columns 2 and 3 are the front and back cells of a sheet, and a drag can start in no other
  // column.
  if (hit.iItem < 0 || (hit.iSubItem != 2 && hit.iSubItem != 3)) return 0;
  hitRow_ = hit.iItem;
  hitColumn_ = hit.iSubItem;
  hitPoint_ = nm.ptAction;
  const CellPoint under = HitCellSheet(combined, list_, hitRow_, hitColumn_, nm.ptAction);
  if (!under.found || !under.onSheet) return 0;
  // The copy keeps the slot position found under the pointer, so the next search returns the page
  // in that slot. An empty slot yields no page and starts no drag.
  SheetHit cell = under.hit;
  const RECT slot = under.slot;
  if (!FindPageAtCellPosition(combined, hitRow_, hitColumn_, &cell) || !cell.page) return 0;
  CPageData* page = cell.page;
  SelectPageAt(nm.ptAction);

  // One image of the page: its bitmap stretched into the slot's size on
  // white, the mask colour left out.
  const int w = std::max<LONG>(1, slot.right - slot.left), h = std::max<LONG>(1, slot.bottom - slot.top);
  if (thumb_.image) ImageList_Destroy(thumb_.image);
  thumb_.image = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, 0, 1);
  HDC screen = GetDC(nullptr);
  HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
  // Made from the screen DC: a new memory DC holds a one-pixel monochrome bitmap, and a bitmap
  // compatible with it would be black and white.
  HBITMAP picture = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ oldDst = SelectObject(dst, picture);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  const RECT whole{0, 0, w, h};
  // The white ground is also what the drag shows when the page's bitmap cannot be rendered.
  FillRect(dst, &whole, white);
  DeleteObject(white);
  CLayoutBitmap rendered(combined, layout_.folder);
  if (rendered.CreateForPage(screen, *page) && rendered.Bitmap()) {
    BITMAP bm{};
    GetObjectW(rendered.Bitmap(), sizeof bm, &bm);
    HGDIOBJ oldSrc = SelectObject(src, rendered.Bitmap());
    SetStretchBltMode(dst, HALFTONE);
    StretchBlt(dst, 0, 0, w, h, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SelectObject(src, oldSrc);
  }
  // A bitmap must not be selected into a DC when it is added to an image list, so the old one goes
  // back first. The image list copies the picture, which is then deleted.
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  ReleaseDC(nullptr, screen);
  if (thumb_.image) ImageList_AddMasked(thumb_.image, picture, kThumbDragMask);
  DeleteObject(picture);

  ImageList_BeginDrag(thumb_.image, 0, kThumbDragHotSpot, kThumbDragHotSpot);
  SetFocus(list_);
  POINT at = nm.ptAction;
  ClientToScreen(list_, &at);
  // A null window means the drag image moves over the whole screen, so the start point is turned
  // into screen coordinates first.
  ImageList_DragEnter(nullptr, at.x, at.y);
  thumbDrag_ = true;
  // With the capture, mouse messages still reach the view when the pointer leaves it, and the tree
  // and the list do not get them.
  SetCapture(Hwnd());
  // A target equal to the source stands for "no mark drawn yet". ThumbnailDragMove checks for it
  // and erases nothing on the first move.
  thumb_.sourceKey = thumb_.targetKey = page->GetKey();
  thumb_.source = thumb_.marker = slot;
  thumb_.after = thumb_.beside = true;
  thumb_.targetPerSheet = 1;
  thumb_.scrollCount = 0;

  {
    HeldRedraw hold(tree_.Hwnd());
    std::vector<HTREEITEM> selected;
    tree_.GetSelectedItems(&selected);
    // The selection is cut down to the dragged page, because the drop later moves whatever the
    // tree has selected.
    for (HTREEITEM i : selected) tree_.SetItemState(i, 0, TVIS_SELECTED | TVIS_FOCUSED);
    tree_.SetItemState(ItemOf(page->GetKey()), TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  }
  const JobSettings& s = cell.settings;
  sheet_ = {s.duplex, s.pagesPerSheet, s.layoutOrder, s.orientation, int32_t(s.paperSize)};
  if (frame_) {
    uint32_t m = doc_->GetCommandMask(&tree_) & ~0x3Eu;
    // The extra bits are joined when something is left of the mask and the combined job has nodes.
    // A sheet with one page per side goes without the 0x2000 bit.
    if (m && combined->GetNodeCount()) {
      m |= 0x5B00;
      if (sheet_.pagesPerSheet > 1) m |= 0x2000;
    }
    frame_->SetUIFlags(int(m));
  }
  RedrawVisibleCells(false);
  return 0;
}

// Runs at each mouse move in four steps: find the place under the pointer, draw its mark, erase
// the previous mark if it differs, then set the cursor or count towards a scroll. The state
// between moves lives in thumb_.
void COrleskView2::ThumbnailDragMove(POINT screen) {
  ImageList_DragMove(screen.x, screen.y);
  ImageList_DragShowNolock(FALSE);
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  const bool overTree = IsTreeWindow(WindowFromPoint(screen));
  POINT pt = screen;
  ScreenToClient(list_, &pt);
  RECT client{};
  GetClientRect(list_, &client);
  const bool inList = Within(client, pt);
  LVHITTESTINFO hit{};
  // Without a combined job the hit test is skipped, and this -1 keeps the target search from
  // running.
  hit.iItem = -1;
  if (combined) {
    SetFocus(list_);
    hit.pt = pt;
    SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  }
  bool shown = false;
  if (!overTree && inList && combined && hit.iItem >= 0 && (hit.iSubItem == 2 || hit.iSubItem == 3)) {
    // A copy of the last move's state, taken before the fields are overwritten, because the old
    // mark can be erased only with its own slot, side and kind.
    const ThumbnailDrag before = thumb_;
    const int row = hit.iItem, column = hit.iSubItem;
    ListFeedback feedback(list_);
    const CPageData* dragged = PageNodeOf(combined->FindNodeDeep(thumb_.sourceKey));
    // False when the dragged page can no longer be found, so no frame is drawn then.
    auto sameColour = [&](const CPageData& p) { return dragged && dragged->GetColorMode() == p.GetColorMode(); };
    RECT header{};
    feedback.GetHeaderRect(&header);
    CellPoint at = HitCellSheet(combined, list_, row, column, pt);
    RECT& slot = at.slot;
    if (at.found) {
      const CPageData* cellPage = at.first;
      if (at.onSheet && !Within(header, pt) && Within(slot, pt)) {
        SheetHit inSlot = at.hit;
        if (FindPageAtCellPosition(combined, row, column, &inSlot) && inSlot.page) {
          const CPageData& p = *inSlot.page;
          // Over the dragged page itself no target is set: the "no" cursor shows and an earlier
          // mark is erased.
          if (p.GetKey() != thumb_.sourceKey) {
            thumb_.beside = BarIsBeside(p);
            thumb_.after = AfterHalf(slot, pt, thumb_.beside);
            feedback.Bar(slot, black_, thumb_.after, thumb_.beside);
            thumb_.targetKey = p.GetKey();
            thumb_.marker = slot;
            thumb_.targetPerSheet = int(p.GetPagesPerSheet());
            shown = true;
          }
        } else {
          // An empty slot on a sheet. The frame needs the same colour mode as the sheet's first
          // page, but the slot is recorded and the arrow shown in either case. The key 0 marks a
          // target without a page.
          if (sameColour(*cellPage)) feedback.Frame(slot, black_);
          thumb_.marker = slot;
          thumb_.after = true;
          thumb_.targetKey = 0;
          thumb_.targetPerSheet = int(cellPage->GetPagesPerSheet());
          shown = true;
        }
      }
    } else if (column == 3) {
      SheetHit front;
      if (BackCellSlot(combined, list_, row, pt, &slot, &front) && Within(slot, pt)) {
        // An empty back cell is treated like an empty slot, with the row's front page standing in
        // for the colour test.
        if (front.page && sameColour(*front.page)) feedback.Frame(slot, black_);
        thumb_.marker = slot;
        thumb_.after = true;
        thumb_.targetKey = 0;
        thumb_.targetPerSheet = 1;
        shown = true;
      }
    }
    // The feedback of the previous target taken away.
    const bool changed = !shown || thumb_.targetKey != before.targetKey ||
                         (thumb_.targetKey && (thumb_.after != before.after || thumb_.beside != before.beside)) ||
                         (!thumb_.targetKey && !SameRect(thumb_.marker, before.marker));
    // The old mark goes when there is no target now, when the page changed, when the bar changed
    // sides on the same page, or when an empty slot gave way to another one. Moving from the left
    // to the right half of one page thus erases the left bar, while moving within a half leaves it
    // alone.
    if (before.targetKey != thumb_.sourceKey && changed && !IsEmptyRect(before.marker) && brushes_) {
      // The erasing colour follows the old target's pages per sheet: below 2, which includes an
      // empty back cell, the background brush is used, otherwise white.
      HBRUSH erase = before.targetPerSheet < 2 ? brushes_->background : brushes_->white;
      if (before.targetKey)
        feedback.Bar(before.marker, erase, before.after, before.beside);
      else
        feedback.Frame(before.marker, erase);
    }
  }
  if (shown) {
    SetCursor(arrowCursor_ ? arrowCursor_ : LoadCursorW(nullptr, IDC_ARROW));
  } else {
    SetCursor(noCursor_ ? noCursor_ : LoadCursorW(nullptr, IDC_NO));
    // Auto-scroll: above row t or below row t + 2 (t the top row).
    const int top = int(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
    const int rows = int(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    RECT first{};
    first.left = LVIR_BOUNDS;
    if (rows > 0 && SendMessageW(list_, LVM_GETITEMRECT, WPARAM(top), reinterpret_cast<LPARAM>(&first))) {
      // The limits come from the top row's place and height. With the top row at y = 24 and a
      // height of 100, a pointer above 24 scrolls up, and one at 324 or lower scrolls down.
      const LONG height = first.bottom - first.top, upper = first.top, lower = first.top + 3 * height;
      const bool up = pt.y < upper, down = pt.y >= lower;
      if (!up && !down) {
        thumb_.scrollCount = 0;
      } else if ((up && top > 0) || (down && top < rows)) {
        // Two moves outside the rows raise the count to 2 and the third one scrolls by one row
        // height, after which the count starts again. The steps come from mouse moves, not from a
        // timer, so a still pointer does not scroll.
        if (thumb_.scrollCount == 2) {
          SendMessageW(list_, LVM_SCROLL, 0, up ? -height : height);
          thumb_.scrollCount = 0;
          // The rows have moved under the old mark, so its rectangle no longer fits; an empty
          // marker keeps the next move from erasing there.
          thumb_.marker = RECT{};
        } else {
          ++thumb_.scrollCount;
        }
      }
    }
  }
  // The list paints what is pending before the drag image returns, so that the painting does not
  // run over the image.
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  UpdateWindow(list_);
  ImageList_DragShowNolock(TRUE);
}

// Finds the place under the pointer again instead of using the mark of the last move, then chooses
// between a move through MoveSelectionTo, a change of the neighbour's settings through
// JoinNeighbourSheet, and a plain redraw of the cell.
void COrleskView2::ThumbnailDrop(POINT screen) {
  HeldRedraw hold(tree_.Hwnd());
  thumbDrag_ = false;
  ReleaseCapture();
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ImageList_DragLeave(nullptr);
  ImageList_EndDrag();
  if (thumb_.image) ImageList_Destroy(thumb_.image);
  thumb_.image = nullptr;
  SetCursor(arrowCursor_ ? arrowCursor_ : LoadCursorW(nullptr, IDC_ARROW));
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  POINT pt = screen;
  ScreenToClient(list_, &pt);
  LVHITTESTINFO hit{};
  hit.pt = pt;
  SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // A drop outside the sheet columns ends the drag without a move.
  if (hit.iItem < 0 || (hit.iSubItem != 2 && hit.iSubItem != 3) || !combined) {
    UpdateSettingChoices();
    return;
  }
  const int row = hit.iItem, column = hit.iSubItem;
  // Besides recording the place, this sets the column that JoinNeighbourSheet reads to tell a back
  // side from a front side.
  hitRow_ = row;
  hitColumn_ = column;
  hitPoint_ = pt;
  RECT client{};
  GetClientRect(list_, &client);
  if (!IsTreeWindow(WindowFromPoint(screen)) && Within(client, pt)) {
    auto redrawCell = [&] { DrawCell(row, column, true, nullptr); };
    // Key 0 means no page was found, and is turned down before an item is looked up for it.
    auto validKey = [&](uint64_t key) { return key && IsValidDropTarget(ItemOf(key)); };
    const uint32_t side = column == 3 ? kDropOnBackSide : 0;
    CellPoint at = HitCellSheet(combined, list_, row, column, pt);
    RECT& slot = at.slot;
    if (at.found) {
      // Positions in a hit count from 1 and GetSheetPosition counts from 0: a page whose sheet
      // position is 2 lies in the slot with s = 3. With the same lead page this is the page's own
      // place, and dropping it there changes nothing.
      const int s = at.hit.position;
      CPageData* f = PageNodeOf(combined->FindNodeDeep(KeyOf(tree_.GetFirstSelectedItem())));
      const CPageData* lead = f ? combined->GetSheetLeadPage(f) : nullptr;
      const bool ownPlace = lead == at.first && f && int(f->GetSheetPosition()) == s - 1;
      if (at.onSheet && f && !ownPlace && Within(slot, pt)) {
        SheetHit inSlot = at.hit;
        if (FindPageAtCellPosition(combined, row, column, &inSlot) && inSlot.page) {
          CPageData* p = inSlot.page;
          const uint64_t k = p->GetKey();
          // A drop names the item after which the pages go, so the later half uses the page
          // itself. If the dragged page already follows it, the order would stay the same, and it
          // takes on the neighbour's settings instead.
          if (AfterHalf(slot, pt, BarIsBeside(*p))) {
            if (combined->GetPrevPage(f) == p)
              JoinNeighbourSheet(p, false);
            else if (validKey(k))
              MoveSelectionTo(ItemOf(k), kDropFromThumbnail);
            else
              redrawCell();
          } else {
            // The earlier half means "after the page before this one". When that item is no valid
            // target, the neighbour's settings are adopted instead of a move.
            const HTREEITEM b = PrevPageItem(k);
            if (!IsValidDropTarget(b)) {
              JoinNeighbourSheet(p, true);
            } else if (s != 1) {
              MoveSelectionTo(b, kDropFromThumbnail);
            } else if (column == 2) {
              // The first job may be split here, which can renew the first page. The key is
              // therefore read again from inSlot, and the previous item is looked up after the
              // split.
              SplitFirstJobForDrop(&inSlot);
              const uint64_t first = inSlot.page ? inSlot.page->GetKey() : k;
              MoveSelectionTo(PrevPageItem(first), kDropFromThumbnail | kDropBeforeSideStart);
            } else {
              MoveSelectionTo(b, kDropFromThumbnail | kDropBeforeSideStart | kDropOnBackSide);
            }
          }
        } else {
          // The slot has no page of its own, so the move goes behind the page that
          // FindPageKeyAtCell names for the cell. The extra flag tells the document that the place
          // was empty.
          const uint64_t o = FindPageKeyAtCell(combined, row, column);
          if (validKey(o))
            MoveSelectionTo(ItemOf(o), kDropFromThumbnail | kDropOnEmptySlot | side);
          else
            redrawCell();
        }
      }
    } else if (column == 3) {
      SheetHit front;
      if (BackCellSlot(combined, list_, row, pt, &slot, &front) && Within(slot, pt)) {
        const uint64_t o = FindPageKeyAtCell(combined, row, 3);
        if (validKey(o))
          MoveSelectionTo(ItemOf(o), kDropFromThumbnail | kDropOnEmptySlot | kDropOnBackSide | kDropOnEmptyBackSide);
        else
          redrawCell();
      }
    }
  }
  RedrawVisibleCells(false);
  UpdateSettingChoices();
}

void COrleskView2::OnDragMouse(UINT msg, LPARAM lParam) {
  if (!treeDrag_ && !thumbDrag_) return;
  // The cast to short keeps the sign: with the capture held the pointer may be left of or above
  // the view, and 0xFFF6 must read as -10, not 65526.
  POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
  ClientToScreen(Hwnd(), &at);
  if (treeDrag_) {
    // Any message other than WM_MOUSEMOVE counts as the drop, so the caller has to pass on nothing
    // but moves and the button's release.
    if (msg == WM_MOUSEMOVE)
      TreeDragMove(at);
    else
      TreeDrop(at);
  } else if (list_) {
    if (msg == WM_MOUSEMOVE)
      ThumbnailDragMove(at);
    else
      ThumbnailDrop(at);
  }
}

// ---- The moves ---------------------------------------------------------------------

void COrleskView2::SeparateOwnerJob(CPageData* page) {
  // Splits the job that holds the page into separate items and selects the new ones. A page
  // without an owner job is left alone. The document is used unchecked, so callers make sure of
  // it.
  CCombinedJob* combined = doc_->GetCombinedJob();
  CJobData* job = combined ? combined->FindOwnerJob(page) : nullptr;
  if (!job) return;
  // The job's item is looked up before the separation, since the job node may be gone afterwards
  // while its old item still has to be removed from the tree.
  const HTREEITEM item = ItemOf(job->GetKey());
  std::vector<HTREEITEM> made;
  const std::vector<HTREEITEM> keep{ItemOf(page->GetKey())};
  if (doc_->SeparateJob(job->GetKey(), &tree_, &made, &keep) != 0) return;
  SendMessageW(tree_.Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
  tree_.SelectItems(made);
}

// Carries out a drop of the tree's selection behind the target and brings the view up to date. It
// returns -1 without a combined job or frame, 0 when the document refuses after telling the user,
// and otherwise the document's result.
int COrleskView2::MoveSelectionTo(HTREEITEM target, uint32_t dropFlags) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !frame_) return -1;
  COrleskData* remembered = nullptr;
  uint32_t duplex = 0, perSheet = 1, paper = 9;
  if (dropFlags & kDropFromThumbnail) {
    // For a thumbnail drag the settings are noted before the drop, to see afterwards whether the
    // page took on others. A tree drag leaves remembered null and skips that comparison.
    remembered = combined->FindNodeDeep(KeyOf(tree_.GetFirstSelectedItem()));
    if (CPageData* p = PageNodeOf(remembered)) {
      duplex = p->GetDuplex();
      perSheet = p->GetPagesPerSheet();
      paper = p->GetPaperSize();
    } else if (remembered) {
      const auto* j = static_cast<const CJobData*>(remembered);
      duplex = j->GetDuplex();
      perSheet = j->GetPagesPerSheet();
      paper = j->GetPaperSize();
    }
  }
  combined->ClearPageFlag2();
  lastDropTarget_ = target;
  lastDropFlags_ = dropFlags;
  const int r = doc_->DropSelection(&tree_, target, dropFlags);
  // A refused drop returns before the selection is restored or the list rebuilt. Without the text
  // source the message box appears with empty texts.
  if (r == kDropRefused) {
    const std::u16string text = app_.ui ? app_.ui->GetString(kDropRefusedText) : std::u16string();
    const std::u16string title = app_.ui ? app_.ui->GetString(kDropTitleText) : std::u16string();
    MessageBoxW(Hwnd(), text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // The drop may have removed the node, so the pointer is checked against the combined job before
  // it is used. A page that went from 1 to 4 pages per sheet, for instance, has its owner job
  // separated.
  if (remembered && combined->ContainsNode(remembered))
    if (CPageData* p = PageNodeOf(remembered);
        p && (p->GetPaperSize() != paper || p->GetPagesPerSheet() != perSheet || p->GetDuplex() != duplex))
      SeparateOwnerJob(p);
  if (dropFlags & (kDropFromThumbnail | kDropOnEmptySlot)) ClearPageModifiedMarks(combined);
  // Comes after a possible separation and before the rebuild, because it can separate jobs itself,
  // and the sheet list should show the result.
  RestoreTreeSelection();
  RebuildSheetList();
  return r;
}

void COrleskView2::JoinNeighbourSheet(CPageData* page, bool before) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !page) return;
  // The neighbour is the page that changes: in a drop on the later half it is the dragged page,
  // which directly follows the given one.
  CPageData* q = before ? combined->GetPrevPage(page) : combined->GetNextPage(page);
  if (!q || q->GetType() == kJobNode) return;
  // Noted before the adoption to see its effect. With duplex, pages per sheet and paper unchanged,
  // the page is marked and selected again; a change in one of them separates its job.
  const uint32_t duplex = q->GetDuplex(), perSheet = q->GetPagesPerSheet(), paper = q->GetPaperSize();
  doc_->AdoptNeighbourSettings(hitColumn_ == 3 ? kAdoptLinked : 0, page, q);
  if (q->GetDuplex() == duplex && q->GetPagesPerSheet() == perSheet && q->GetPaperSize() == paper) {
    q->SetFlags(q->GetFlags() | kNodeReselect);
    RestoreTreeSelection();
  } else {
    SeparateOwnerJob(q);
  }
  RebuildSheetList();
}

void COrleskView2::SplitFirstJobForDrop(SheetHit* hit) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  // The split is for a drop before the very first page; for another page the hit stays as it was.
  if (!combined || !hit || !hit->page || hit->page != combined->GetFirstPage()) return;
  COrleskData* head = combined->GetFirstNode();
  // A page standing alone at the top has no job to split.
  if (!head || head->GetType() != kJobNode || head == hit->page) return;
  auto* job = static_cast<CJobData*>(head);
  const uint64_t firstSelected = KeyOf(tree_.GetFirstSelectedItem());
  // If the selected page lies in this same job, the job is left whole.
  for (CPageData* p = job->GetFirstPage(); p; p = CJobData::Next(p))
    if (p->GetKey() == firstSelected) return;
  const HTREEITEM item = ItemOf(job->GetKey());
  std::vector<HTREEITEM> made;
  if (doc_->SeparateJob(job->GetKey(), &tree_, &made, nullptr) != 0) return;
  // The new items are not selected here, unlike in SeparateOwnerJob: the dragged page must stay
  // selected for the move that follows.
  SendMessageW(tree_.Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
  // The hit is pointed at the new first page and its settings, since the page it held may have
  // gone with the old job node.
  hit->page = combined->GetFirstPage();
  if (hit->page) hit->settings = hit->page->GetSettings();
}

// Rebuilds the tree's selection from flags on the nodes. Jobs marked as having received a drop are
// separated first, then the selection is cleared and the nodes marked for reselection are
// selected.
void COrleskView2::RestoreTreeSelection() {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !tree_.Hwnd()) return;
  std::vector<CJobData*> marked;
  for (COrleskData* n = combined->GetFirstNode(); n; n = n->GetNext())
    if (n->GetType() == kJobNode && (n->GetFlags() & kNodeReceivedDrop)) marked.push_back(static_cast<CJobData*>(n));
  // Separating replaces the job nodes: the list is walked first.
  for (CJobData* j : marked) {
    const HTREEITEM item = ItemOf(j->GetKey());
    std::vector<HTREEITEM> made;
    if (doc_->SeparateJob(j->GetKey(), &tree_, &made, nullptr) == 0)
      SendMessageW(tree_.Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    else
      j->SetFlags(j->GetFlags() & ~kNodeReceivedDrop);
  }
  tree_.SelectAll(false);
  auto select = [&](COrleskData* n) {
    // The flag is used up here, so the same node is not selected again at a later call.
    n->SetFlags(n->GetFlags() & ~kNodeReselect);
    tree_.SetItemState(ItemOf(n->GetKey()), TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  };
  for (COrleskData* n = combined->GetFirstNode(); n; n = n->GetNext()) {
    if (n->GetFlags() & kNodeReselect) select(n);
    // The pages are looked at for expanded jobs alone; in a collapsed job their flags stay as they
    // are.
    if (n->GetType() != kJobNode || !(n->GetFlags() & kNodeExpanded)) continue;
    auto* j = static_cast<CJobData*>(n);
    // The item is opened before its pages are selected, so that they show in the tree.
    SendMessageW(tree_.Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(j->GetKey())));
    for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
      if (p->GetFlags() & kNodeReselect) select(p);
  }
}

// Gives the item after which pages must go to land just before the given page. The very first page
// has none before it, so the visible tree item above it is used, such as its job or the root. An
// unknown key gives null, which the callers pass on to the target test or the move.
HTREEITEM COrleskView2::PrevPageItem(uint64_t pageKey) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  CPageData* page = combined ? PageNodeOf(combined->FindNodeDeep(pageKey)) : nullptr;
  if (!page) return nullptr;
  if (page == combined->GetFirstPage())
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_.Hwnd(), TVM_GETNEXTITEM, TVGN_PREVIOUSVISIBLE, reinterpret_cast<LPARAM>(ItemOf(pageKey))));
  const CPageData* prev = combined->GetPrevPage(page);
  return prev ? ItemOf(prev->GetKey()) : nullptr;
}

}  // namespace zv::arr
