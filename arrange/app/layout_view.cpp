/*
 * Shows the combined job as a tree and as a list of sheets whose cells in columns 2 and 3 are
 * painted by the view, and turns clicks, keys and buttons into selection and command states.
 * BuildTree makes the items anew and stores each item's handle as its node's key; selection,
 * painting and settings all go between nodes and items through that key. RebuildSheetList fills
 * the rows, and custom draw paints the cells through DrawCell. OnFormMessage hands notifications
 * to handlers that refresh the frame's command flags, the cells and the setting combos. CreateIn
 * binds the controls and has to come before OnInitialUpdate.
 */
#include "arrange/app/layout_view.h"

#include <algorithm>
#include <string>

#include "arrange/app/main_frame.h"
#include "arrange/app/program_icons.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/paper_names.h"
#include "platform/base/strings.h"
#include "platform/gdi/icon.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/dragimage.h"
#include "platform/window/listview.h"
#include "platform/window/timer.h"

namespace zv::arr {

namespace {

// Pixels of this colour become transparent when the tree's bitmaps are added to their image list;
// the buttons' bitmaps are given the same mask colour.
constexpr COLORREF kLayoutMaskColour = RGB(204, 102, 204);
constexpr UINT kLayoutTextReady = 10013, kLayoutTextPrinting = 10014;
// String ids of the headings in column order; InitSheetList reads them with the same index as
// kSheetColumnWidths, so both must keep one order.
constexpr UINT kSheetColumnTexts[4] = {10025, 10026, 10027, 10028};
constexpr UINT kLayoutIconStatus = 145, kLayoutIconMarks = 144;
// The position in this array is the image index in the tree: the root is inserted with 0, the
// nodes with what COrleskDoc::ImageOf returns. Reordering the ids changes the pictures of existing
// nodes.
constexpr UINT kLayoutTreeBitmaps[5] = {135, 136, 137, 154, 138};
constexpr UINT kLayoutBitmapToList = 147, kLayoutBitmapThisView = 151, kLayoutBitmapPrinting = 150, kLayoutBitmapPrint = 152,
               kLayoutBitmapPrintActive = 148;
// The larger pair is both the frame's size and the smallest screen on which it is used; a smaller
// screen gets the second pair.
constexpr int kLayoutFrameWidth = 820, kLayoutFrameHeight = 700, kLayoutSmallWidth = 800, kLayoutSmallHeight = 600;
// A list row's selection is refused (LVN_ITEMCHANGING).
constexpr UINT kListItemChanging = LVN_FIRST - 0;
// The mask bits the view sets itself.
constexpr uint32_t kLayoutMaskRotate = 0x0300, kLayoutMask32807 = 0x2000, kLayoutMaskFromDocument = 0x003E;

HINSTANCE LayoutModule() { return GetModuleHandleW(nullptr); }

// A null item counts as not selected, so callers may pass the result of a failed lookup.
bool IsItemSelected(const CMultiTree& t, HTREEITEM item) {
  return item && (t.GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
}

// The code is a TVGN_ relation such as TVGN_CHILD or TVGN_NEXT; the result is null at the end of a
// chain, which ends the loops built on it.
HTREEITEM TreeNext(HWND tree, HTREEITEM item, UINT code) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// The pages of a node: a job's page list, or the page itself.
template <class F>
void ForNodePages(COrleskData* node, F&& f) {
  // The type tag decides which cast is valid. The callback's second argument is the job that owns
  // the page, or null for a page standing at the top level.
  if (node->GetType() == kJobNode) {
    for (CPageData* p = static_cast<CJobData*>(node)->GetFirstPage(); p; p = CJobData::Next(p)) f(p, node);
  } else {
    f(static_cast<CPageData*>(node), nullptr);
  }
}

}  // namespace

// Folds the settings of the listed pages into one value each, with one code for "no page seen" and
// another for "pages differ": 4 and 5 for duplex, -1 and -2 for pages per sheet, 259 and 257 for
// paper. The keys must be page keys; a job's own key matches nothing here.
void CombineCommonSettings(const CCombinedJob* combined, const std::vector<uint64_t>& keys, int32_t* duplex,
                           int32_t* pagesPerSheet, int32_t* paper) {
  // With a null argument the outputs keep what the caller put there, because the "no page" codes
  // are written after this test.
  if (!combined || !duplex || !pagesPerSheet || !paper) return;
  *duplex = 4;
  *pagesPerSheet = -1;
  *paper = 259;
  // The first value replaces the "none" code, an equal one changes nothing, a different one gives
  // the "mixed" code. Duplex values 1, 1, 2, 1 take the output from 4 to 1, 1, 5 and 5: once
  // mixed, a later 1 differs from 5 and leaves it mixed.
  auto take = [](int32_t* out, int32_t value, int32_t none, int32_t mixed) {
    if (*out == none)
      *out = value;
    else if (*out != value)
      *out = mixed;
  };
  for (COrleskData* n = combined->GetFirstNode(); n; n = n->GetNext())
    ForNodePages(n, [&](CPageData* p, COrleskData*) {
      // A linear search for each page of the combined job, so the cost grows with pages times
      // keys. The order of the keys and duplicates among them do not matter.
      if (std::find(keys.begin(), keys.end(), p->GetKey()) == keys.end()) return;
      take(duplex, int32_t(p->GetDuplex()), 4, 5);
      take(pagesPerSheet, int32_t(p->GetPagesPerSheet()), -1, -2);
      take(paper, int32_t(p->GetPaperSize()), 259, 257);
    });
}

// ---- The interfaces the cells' painter sees --------------------------------

class COrleskView2::ListCells : public ISheetList {
 public:
  // The paint DC belongs to the caller and may be null; it has to outlive this object.
  ListCells(HWND list, HDC paint) : list_(list), paint_(paint) {}
  bool GetCellRect(int row, int column, RECT* out) const override {
    RECT r{};
    // The rectangle is input as well as output for LVM_GETSUBITEMRECT: top carries the column and
    // left the kind of rectangle, and the control then overwrites both.
    r.top = column;
    r.left = LVIR_BOUNDS;
    if (!out || !SendMessageW(list_, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r))) return false;
    *out = r;
    return true;
  }
  // The rectangle is in the header's own client coordinates, so it starts at 0, 0 and serves for
  // its size, not its place in the list.
  bool GetHeaderRect(RECT* out) const override {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
    return out && header && GetClientRect(header, out);
  }
  // During custom draw the painter gets the control's paint DC; outside it, a DC of the list is
  // fetched. ReleaseDC below gives back just the fetched kind, as the paint DC is still in use by
  // the control.
  HDC GetDC() override { return paint_ ? paint_ : ::GetDC(list_); }
  void ReleaseDC(HDC dc) override {
    if (dc && dc != paint_) ::ReleaseDC(list_, dc);
  }

 private:
  HWND list_;
  HDC paint_;
};

class COrleskView2::TreeSelection : public ITreeSelection {
 public:
  explicit TreeSelection(const CMultiTree& tree) : tree_(tree) {}
  // Key 0 stands for no item. Other keys are turned back into item handles, which holds only for
  // keys stored by the latest BuildTree.
  bool IsSelected(uint64_t key) const override { return key && tree_.Hwnd() && IsItemSelected(tree_, ItemOf(key)); }

 private:
  const CMultiTree& tree_;
};

// ---- Creation and the initial update ------------------------------------------

COrleskView2::COrleskView2(const ArrangerContext& app, COrleskDoc* document, CMainFrame* frame)
    : COrleskViewBase(app, document), doc_(document), frame_(frame) {}

// The image lists are taken off the controls before they are destroyed, so that neither control is
// left with a dead handle.
COrleskView2::~COrleskView2() {
  buttons_.clear();
  if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
  // A list view without LVS_SHAREIMAGELISTS destroys its image lists along with itself; taking
  // this one off keeps it from being destroyed twice.
  if (list_ && IsWindow(list_)) SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_STATE, 0);
  if (tree_.Hwnd() && IsWindow(tree_.Hwnd())) SendMessageW(tree_.Hwnd(), TVM_SETIMAGELIST, 0, 0);
  if (rowHeight_) ImageList_Destroy(rowHeight_);
  // A drag still running ends with the view.
  if (treeDrag_ || thumbDrag_) {
    ImageList_EndDrag();
    // Capture is released only while this view holds it, so another window's capture is not
    // disturbed.
    if (GetCapture() == Hwnd()) ReleaseCapture();
  }
  if (treeDragImage_) ImageList_Destroy(treeDragImage_);
  if (thumb_.image) ImageList_Destroy(thumb_.image);
  if (treeImages_) ImageList_Destroy(treeImages_);
  // The brushes live with the view.
  brushes_.reset();
  if (black_) DeleteObject(black_);
}

// The result is true only with both the list and the tree bound. A missing button is tolerated: it
// simply gets no entry in buttons_.
bool COrleskView2::CreateIn(HWND frame) {
  if (!Create(frame, RECT{}, kViewId, WS_CHILD | WS_VISIBLE)) return false;
  const HWND h = Hwnd();
  list_ = GetDlgItem(h, kSheetList);
  if (HWND tree = GetDlgItem(h, kLayoutTree)) tree_.Attach(tree);
  // These three are of the derived button class, which is how SetButtonBitmaps and the print
  // command pick them out of buttons_; the two archive buttons below are plain and are passed over
  // there.
  for (int id : {kToListButton, kCurrentViewButton, kLayoutPrint}) {
    if (HWND b = GetDlgItem(h, id)) {
      auto button = std::make_unique<COrleskButtonEx>(app_);
      button->Attach(b);
      buttons_.push_back(std::move(button));
    }
  }
  for (int id : {kQuickSave, kQuickLoad}) {
    if (HWND b = GetDlgItem(h, id)) {
      auto button = std::make_unique<COrleskButton>(app_);
      button->Attach(b);
      buttons_.push_back(std::move(button));
    }
  }
  return list_ && tree_.Hwnd();
}

// The order matters: the drawing context's texts, folder and brushes are set before the first
// RebuildSheetList, because that ends in an immediate repaint which reaches DrawCell. The tree
// comes next, and the command flags after it, since they are computed from the tree's selection.
void COrleskView2::OnInitialUpdate() {
  const HWND h = Hwnd();
  if (!frame_ || !doc_ || !h) return;
  layout_.ui = app_.ui;
  folder_ = WorkFolder(U16ToMb(doc_->WorkFolderPath()));
  // The context keeps a pointer to the member, so folder_ has to stay in place as long as cells
  // are drawn.
  layout_.folder = &folder_;
  frame_->ShowLayoutControls(false);
  frame_->RecalcLayout();
  SetButtonBitmaps();
  InitSheetList();
  thumbDrag_ = false;
  // The brushes of the cells and the drag feedback: the view's own.
  brushes_ = std::make_unique<LayoutBrushes>();
  if (!black_) black_ = CreateSolidBrush(RGB(0, 0, 0));
  layout_.brushes = brushes_.get();
  RebuildSheetList();
  InitTreeImages();
  treeDrag_ = arrowKey_ = shiftDown_ = false;
  frame_->SetUIFlags(int(doc_->GetContextCommandMask(GetTreeCtrl())));
  // Fetched before SetStatus, which sends this icon to the status control together with the text.
  if (!statusIcon_) statusIcon_ = ProgramIcon(kLayoutIconStatus);
  SetStatus(kLayoutTextReady);
  // The frame's size by the desktop's.
  const int w = GetSystemMetrics(SM_CXSCREEN), dh = GetSystemMetrics(SM_CYSCREEN);
  // One dimension too small is enough: a 1024 x 600 screen gives the 800 x 600 frame. That branch
  // also moves the frame to the screen's corner, as it omits SWP_NOMOVE; the larger frame stays
  // where it is.
  if (w < kLayoutFrameWidth || dh < kLayoutFrameHeight)
    SetWindowPos(frame_->Hwnd(), nullptr, 0, 0, kLayoutSmallWidth, kLayoutSmallHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  else
    SetWindowPos(frame_->Hwnd(), nullptr, 0, 0, kLayoutFrameWidth, kLayoutFrameHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  frame_->RecalcLayout();
  if (!marksIcon_) marksIcon_ = ProgramIcon(kLayoutIconMarks);
  for (int id : {1047, 1048})
    if (HWND c = GetDlgItem(h, id)) SendMessageW(c, STM_SETICON, reinterpret_cast<WPARAM>(marksIcon_), 0);
  if (HWND icon = GetDlgItem(h, kLayoutStatusIcon))
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(statusIcon_), 0);
  if (app_.idDisplay) EnableToolTips();
  UpdateSettingChoices();
}

// Sets the idle pictures; the print command calls it again to undo the pictures it shows while
// printing. An extended button with neither of the two tested ids gets the print picture.
void COrleskView2::SetButtonBitmaps() {
  for (auto& b : buttons_) {
    auto* ex = dynamic_cast<COrleskButtonEx*>(b.get());
    if (!ex) continue;
    const int id = GetDlgCtrlID(ex->Hwnd());
    const UINT bitmap = id == kToListButton ? kLayoutBitmapToList : id == kCurrentViewButton ? kLayoutBitmapThisView : kLayoutBitmapPrint;
    ex->SetBitmapsFromResources(LayoutModule(), bitmap, kLayoutMaskColour);
  }
}

void COrleskView2::SetStatus(UINT text) {
  const std::u16string t = app_.ui ? app_.ui->GetString(text) : std::u16string();
  if (t.empty()) return;  // a missing text leaves the status as it is
  SetDlgItemTextW(Hwnd(), kLayoutStatus, t.c_str());
  if (HWND icon = GetDlgItem(Hwnd(), kLayoutStatusIcon))
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(statusIcon_), 0);
}

// Creates the tooltip window once; a second call returns at the first test, so no control is
// registered twice.
void COrleskView2::EnableToolTips() {
  if (tooltip_) return;
  tooltip_ = CreateWindowExW(0, u"tooltips_class32", u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, Hwnd(), nullptr,
                             nullptr, nullptr);
  if (!tooltip_) return;
  // Walks the direct children of the form, so controls created after this call have no tip.
  for (HWND c = GetWindow(Hwnd(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId a window handle instead of a number, and TTF_SUBCLASS lets the
    // tooltip watch that control's mouse messages without the view relaying them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = Hwnd();
    ti.uId = reinterpret_cast<UINT_PTR>(c);
    // No text is stored: the tooltip asks the window in ti.hwnd for it by notification when a tip
    // is about to show.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// Brings the list to a known empty state before adding columns, so it can run again on a list that
// is already filled.
void COrleskView2::InitSheetList() {
  if (!list_) return;
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  // Column 0 is deleted until the control reports failure, which means none is left; the remaining
  // columns move down after each deletion.
  while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
  }
  for (int i = 0; i < 4; ++i) {
    std::u16string t = app_.ui ? app_.ui->GetString(kSheetColumnTexts[i]) : std::u16string();
    LVCOLUMNW c{};
    c.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.fmt = 2;  // centred
    // The structure wants a writable pointer, hence the local string. The control copies the text
    // during the call, so the string may go at the end of the pass.
    c.pszText = t.data();
    c.cx = kSheetColumnWidths[i];
    c.iSubItem = i;
    SendMessageW(list_, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&c));
  }
  std::vector<int32_t> widths;
  if (app_.ui) app_.ui->GetDynamicList(kSheetList, &widths);
  // A width the list leaves empty (or a list the library does not have,
  // which reads as one empty width) keeps the column's own.
  for (size_t i = 0; i < widths.size() && i < 4; ++i)
    if (widths[i] > 0) SendMessageW(list_, LVM_SETCOLUMNWIDTH, WPARAM(i), LPARAM(widths[i]));
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  SendMessageW(list_, LVM_SETBKCOLOR, 0, LPARAM(kLayoutBackground));
  // Every row as high as the state images.
  HIMAGELIST heights = ImageList_Create(1, kSheetRowHeight, ILC_COLOR32 | ILC_MASK, 4, 1);
  // The new list is set before the old one is destroyed, so the control does not refer to a
  // deleted list in between. A report row is at least as high as its state images, which is what
  // sets the height here.
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(heights));
  if (rowHeight_) ImageList_Destroy(rowHeight_);
  rowHeight_ = heights;
  // No cell is remembered as hit until SelectPageAt stores one.
  hitRow_ = hitColumn_ = -1;
}

// Gives the tree its pictures and then builds it, so the items are inserted with an image list
// already in place.
void COrleskView2::InitTreeImages() {
  if (!tree_.Hwnd()) return;
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 5, 5);
  for (UINT id : kLayoutTreeBitmaps) {
    HBITMAP b = images ? ProgramBitmap(id) : nullptr;
    if (b) ImageList_AddMasked(images, b, kLayoutMaskColour);
  }
  SendMessageW(tree_.Hwnd(), TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  if (treeImages_) ImageList_Destroy(treeImages_);
  treeImages_ = images;
  BuildTree();
}

// ---- The tree --------------------------------------------------------------

HTREEITEM COrleskView2::InsertTreeItem(HTREEITEM parent, const std::u16string& text, int image) {
  // A copy, because the insert structure takes a non-const pointer.
  std::u16string t = text;
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = t.data();
  // Both indices are set, otherwise an item would change its picture when it becomes the tree's
  // selected item.
  ins.item.iImage = ins.item.iSelectedImage = image;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree_.Hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Makes the whole tree anew from the combined job and takes selection and expansion from the
// nodes' own flags. Any item handle or key held from before the call is stale afterwards.
void COrleskView2::BuildTree() {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  const HWND t = tree_.Hwnd();
  if (!combined || !t) return;
  SendMessageW(t, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  SetWindowLongPtrW(t, GWL_STYLE,
                    GetWindowLongPtrW(t, GWL_STYLE) | LONG_PTR(TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS));
  root_ = InsertTreeItem(TVI_ROOT, combined->GetName(), 0);
  combined->SetTreeRoot(KeyOf(root_));
  bool anySelected = false;
  std::vector<HTREEITEM> expand;
  // Copies a node's selected flag to its item and notes that something is selected, which decides
  // about the root's focus at the end.
  auto mark = [&](HTREEITEM item, const COrleskData* node) {
    if (!node->IsSelected()) return;
    tree_.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    anySelected = true;
  };
  int n = 0;
  // The walk ends at a null node or at the node count, whichever comes first.
  for (COrleskData* node = combined->GetFirstNode(); node && n < combined->GetNodeCount();
       node = combined->GetNextTopNode(node), ++n) {
    const HTREEITEM item = InsertTreeItem(root_, node->GetName(), COrleskDoc::ImageOf(node));
    // The key has to be stored before the sheet list is rebuilt and before any expansion: cell
    // painting and the expansion notice both find nodes and items through it.
    node->SetKey(KeyOf(item));
    if (node->GetType() == kJobNode) {
      for (CPageData* p = static_cast<CJobData*>(node)->GetFirstPage(); p; p = CJobData::Next(p)) {
        const HTREEITEM page = InsertTreeItem(item, p->GetName(), COrleskDoc::ImageOf(p));
        p->SetKey(KeyOf(page));
        mark(page, p);
      }
      // Only collected here. Expanding sends a notification that looks the node up by key and may
      // redraw cells, so it waits until the tree is complete.
      if (node->GetFlags() & kNodeExpanded) expand.push_back(item);
    }
    mark(item, node);
  }
  RebuildSheetList();
  // Each expansion's cells and flags would be made again by the next one:
  // those of the last stand.
  buildingTree_ = true;
  // OnTreeItemExpanded sets this instead of refreshing. With three expanded jobs under the root,
  // four notices come in but AfterTreeExpansion runs once.
  expandedWhileBuilding_ = false;
  SendMessageW(t, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root_));
  for (HTREEITEM j : expand) SendMessageW(t, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(j));
  buildingTree_ = false;
  if (expandedWhileBuilding_) AfterTreeExpansion();
  // Nothing selected: the root holds the focus alone, not selected.
  if (!anySelected) tree_.SetItemState(root_, TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  UpdateSettingChoices();
}

// ---- The sheet list -----------------------------------------------------------

void COrleskView2::RebuildSheetList() {
  // Updates the rows in place: existing rows are reused, missing ones appended and surplus ones
  // removed, so the list is not emptied in between.
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !list_) return;
  // Painting is held back until the rows are complete; it must be switched on again below, or the
  // list would stay frozen.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  struct Rows : SheetRowSink {
    HWND list;
    const CDrvUIDll* ui;
    std::u16string name;
    void CloseRow(int row, uint32_t paper) override {
      // A row is inserted only if the list is still too short. Its number is the index plus one,
      // so row 0 reads "1", and it stays right when the row is reused.
      if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < row + 1) {
        std::u16string number = MbToU16(std::to_string(row + 1));
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = row;
        it.pszText = number.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
      }
      std::u16string text = GetPaperSizeName(ui, &name, paper);
      LVITEMW it{};
      it.mask = LVIF_TEXT;
      it.iItem = row;
      // The paper name is written for reused rows too, since the sheet in that row may have
      // another paper than before.
      it.iSubItem = 1;
      it.pszText = text.data();
      SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
  } rows;
  rows.list = list_;
  rows.ui = app_.ui;
  // Rows past the new count are deleted at index count, as the later ones move up. Going from 7
  // rows to 5 deletes index 5 twice.
  const int count = AssembleSheets(combined, &rows);
  while (SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0) > count) SendMessageW(list_, LVM_DELETEITEM, WPARAM(count), 0);
  ClearPageModifiedMarks(combined);
  // WM_SETREDRAW alone does not repaint what changed in the meantime, so the list is invalidated
  // and then painted at once by UpdateWindow.
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
  UpdateWindow(list_);
}

// The first row's offset from the client area is used as the scroll distance: a first row 600
// pixels above the top yields -600 and scrolls the list back by that much. An empty list has no
// such row and is left alone.
void COrleskView2::ScrollListToTop() {
  RECT r{};
  r.left = LVIR_BOUNDS;
  if (list_ && SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)))
    SendMessageW(list_, LVM_SCROLL, WPARAM(r.left), LPARAM(r.top));
}

// Scrolls by the row's present offset, down when it is positive and up when negative. A row that
// does not exist yields no rectangle and no movement.
void COrleskView2::ScrollToRow(int row) {
  RECT r{};
  r.left = LVIR_BOUNDS;
  if (list_ && SendMessageW(list_, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r)))
    SendMessageW(list_, LVM_SCROLL, WPARAM(r.left), LPARAM(r.top));
}

// A null dc means drawing outside a paint cycle, on a DC taken from the list itself. The combined
// job is fetched from the document at each call rather than kept.
void COrleskView2::DrawCell(int row, int column, bool erase, HDC dc) {
  if (!doc_ || !list_) return;
  layout_.combined = doc_->GetCombinedJob();
  ListCells cells(list_, dc);
  TreeSelection selection(tree_);
  DrawSheetCell(layout_, cells, row, column, selection, erase);
}

void COrleskView2::RedrawVisibleCells(bool erase) {
  if (!doc_ || !list_) return;
  const int top = int(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
  const int rows = int(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
  // At most three rows from the top one are drawn, bounded by the row count: with 6 rows and row 4
  // on top these are rows 4 and 5. The number and paper columns are text and left to the control.
  for (int r = top; r < top + 3 && r < rows; ++r)
    for (int c : {2, 3}) DrawCell(r, c, erase, nullptr);
}

// Each stage's answer asks the control for the next one, from the list to the item to the sub-item
// to after its painting. Dropping one of these answers stops the cells from being drawn.
LRESULT COrleskView2::OnCustomDraw(NMLVCUSTOMDRAW* cd) {
  if (!doc_ || !cd->nmcd.hdc) return CDRF_DODEFAULT;
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      cd->clrTextBk = kLayoutBackground;
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYPOSTPAINT;
    case CDDS_SUBITEM | CDDS_ITEMPOSTPAINT:
      // Drawn after the control's own painting of the cell, which would otherwise cover it, and on
      // the DC of this paint cycle.
      if (cd->iSubItem == 2 || cd->iSubItem == 3) DrawCell(int(cd->nmcd.dwItemSpec), cd->iSubItem, true, cd->nmcd.hdc);
      return CDRF_NOTIFYPOSTPAINT;
  }
  return CDRF_DODEFAULT;
}

// ---- Selection and the sheet settings ----------------------------------------------

SheetSettings COrleskView2::FirstItemSettings() {
  // Reads the settings of the first selected item. The no-settings value is returned when nothing
  // or the root is selected, or when the item's node cannot be found.
  SheetSettings s = kNoSheetSettings;
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  const HTREEITEM first = tree_.Hwnd() ? tree_.GetFirstSelectedItem() : nullptr;
  if (!combined || !first || first == root_) return s;
  if (IsTopLevelItem(first)) {
    COrleskData* node = combined->FindNode(KeyOf(first));
    if (!node) return s;
    if (node->GetType() == kJobNode) {
      const auto* j = static_cast<const CJobData*>(node);
      // A job supplies its four-page order where a page supplies its layout order; both land in
      // the same third member.
      s = {int32_t(j->GetDuplex()), int32_t(j->GetPagesPerSheet()), int32_t(j->GetFourPageOrder()),
           int32_t(j->GetOrientation()), int32_t(j->GetPaperSize())};
    } else {
      const auto* p = static_cast<const CPageData*>(node);
      s = {int32_t(p->GetDuplex()), int32_t(p->GetPagesPerSheet()), int32_t(p->GetLayoutOrder()),
           int32_t(p->GetOrientation()), int32_t(p->GetPaperSize())};
    }
    return s;
  }
  COrleskData* job = combined->FindNode(KeyOf(tree_.GetParentItem(first)));
  COrleskData* page = job && job->GetType() == kJobNode
                          ? COrleskDoc::FindInList(static_cast<CJobData*>(job)->GetFirstPage(), KeyOf(first))
                          : nullptr;
  if (!page) return s;
  const auto* p = static_cast<const CPageData*>(page);
  // For a page inside a job just these three are taken; order and orientation keep their
  // no-settings values.
  s.duplex = int32_t(p->GetDuplex());
  s.pagesPerSheet = int32_t(p->GetPagesPerSheet());
  s.paperSize = int32_t(p->GetPaperSize());
  return s;
}

// Carries each expanded job's selection down to its pages, in both directions: pages of a selected
// job become selected, those of an unselected one are cleared. Collapsed jobs are skipped.
void COrleskView2::SyncExpandedJobs() {
  const HWND t = tree_.Hwnd();
  if (!t || !root_) return;
  for (HTREEITEM j = TreeNext(t, root_, TVGN_CHILD); j; j = TreeNext(t, j, TVGN_NEXT)) {
    if (!tree_.IsJobItem(j) || !(tree_.GetItemState(j, TVIS_EXPANDED) & TVIS_EXPANDED)) continue;
    const bool on = IsItemSelected(tree_, j);
    for (HTREEITEM p = TreeNext(t, j, TVGN_CHILD); p; p = TreeNext(t, p, TVGN_NEXT))
      if (IsItemSelected(tree_, p) != on) tree_.SetItemState(p, on ? TVIS_SELECTED : 0, TVIS_SELECTED);
  }
}

LRESULT COrleskView2::OnTreeClick(HTREEITEM clicked) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!doc_ || !frame_ || !tree_.Hwnd()) return 0;
  listHasFocus_ = false;
  // Taken before the selection is adjusted below, so it reflects what the click itself left
  // selected.
  sheet_ = FirstItemSettings();
  if (clicked) {
    // A click on the root selects the top-level items; SyncExpandedJobs then extends that to the
    // visible pages.
    if (clicked == root_) {
      const HWND t = tree_.Hwnd();
      for (HTREEITEM i = TreeNext(t, root_, TVGN_CHILD); i; i = TreeNext(t, i, TVGN_NEXT))
        tree_.SetItemState(i, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
    } else if (tree_.IsPageItem(clicked)) {
      SyncJobSelection(clicked);
    }
    // Expanded jobs bring their pages in step with their own selection.
    if (clicked == root_ || tree_.IsJobItem(clicked)) SyncExpandedJobs();
  }
  const HTREEITEM first = tree_.GetFirstSelectedItem(), last = tree_.GetLastSelectedItem();
  // The last selected page may belong to another job than the clicked one, so its job is brought
  // in step too.
  if (last && last != first && tree_.IsPageItem(last)) SyncJobSelection(last);

  uint32_t m = doc_->GetCommandMask(&tree_);
  if (m && combined && combined->GetNodeCount()) {
    // 0x7800 is 0x5800 plus kLayoutMask32807 (0x2000), so that command is offered from two pages
    // per sheet upwards.
    m |= sheet_.pagesPerSheet < 2 ? 0x5800 : 0x7800;
    // The rotate bits go when the selection contains a collapsed job.
    if (!doc_->SelectionHasNoCollapsedJob(&tree_)) m &= ~kLayoutMaskRotate;
  }
  // The pages the selection counts: those of a selected job or selected
  // themselves; another pages per sheet or layout order among them leaves
  // command 32807 disabled.
  HTREEITEM focusItem = tree_.GetFirstSelectedItem();
  // The root is no page or job, so the next selected item is the one to look for.
  if (focusItem == root_) focusItem = tree_.GetNextSelectedItem(focusItem);
  const CPageData* firstCounted = nullptr;
  const CPageData* focusPage = nullptr;
  bool differs[4] = {};
  if (combined) {
    // Stops at the first node boundary after each of the four settings has been found to differ,
    // as further pages could not change that.
    for (COrleskData* n = combined->GetFirstNode(); n && !(differs[0] && differs[1] && differs[2] && differs[3]);
         n = n->GetNext()) {
      ForNodePages(n, [&](CPageData* p, COrleskData* job) {
        const bool jobSelected = job && IsItemSelected(tree_, ItemOf(job->GetKey()));
        if (!jobSelected && !IsItemSelected(tree_, ItemOf(p->GetKey()))) return;
        if (!firstCounted) {
          firstCounted = p;
        } else {
          // Comparing with the first counted page is enough: if each page equals it, they equal
          // one another.
          differs[0] = differs[0] || p->GetDuplex() != firstCounted->GetDuplex();
          differs[1] = differs[1] || p->GetPagesPerSheet() != firstCounted->GetPagesPerSheet();
          differs[2] = differs[2] || p->GetPaperSize() != firstCounted->GetPaperSize();
          differs[3] = differs[3] || p->GetLayoutOrder() != firstCounted->GetLayoutOrder();
        }
        if (!focusPage && focusItem &&
            (ItemOf(p->GetKey()) == focusItem || (job && ItemOf(job->GetKey()) == focusItem)))
          focusPage = p;
      });
    }
  }
  if (differs[1] || differs[3]) m &= ~kLayoutMask32807;
  frame_->SetUIFlags(int(m));
  // Scrolls only if the focused item led to a page, and then to the sheet of the first counted
  // page.
  if (focusPage && firstCounted) ScrollToRow(firstCounted->GetSheetNumber());
  RedrawVisibleCells(false);
  UpdateSettingChoices();
  return 0;
}

// Turns a click in a sheet cell into a selection of one page in the tree. A click elsewhere in the
// list leaves the tree's selection alone but still refreshes flags and combos.
void COrleskView2::SelectPageAt(POINT point) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!doc_ || !frame_ || !list_ || !combined) return;
  SetFocus(list_);
  LVHITTESTINFO hit{};
  hit.pt = point;
  SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (hit.iItem >= 0 && (hit.iSubItem == 2 || hit.iSubItem == 3)) {
    // Cleared before the lookups, so a click on an empty cell ends with nothing selected.
    tree_.SelectAll(false);
    hitRow_ = hit.iItem;
    hitColumn_ = hit.iSubItem;
    hitPoint_ = point;
    SheetHit cell;
    cell.row = hit.iItem;
    cell.column = hit.iSubItem;
    cell.position = -1;
    // The first lookup, with position -1, finds out whether the cell holds anything. HitTestSheet
    // then narrows the hit to the clicked point, and the second lookup fetches the page there.
    if (!FindPageAtCellPosition(combined, cell.row, cell.column, &cell)) {
      sheet_ = kNoSheetSettings;
    } else {
      RECT bounds{}, slot{};
      bounds.top = cell.column;
      bounds.left = LVIR_BOUNDS;
      SendMessageW(list_, LVM_GETSUBITEMRECT, WPARAM(cell.row), reinterpret_cast<LPARAM>(&bounds));
      if (HitTestSheet(combined, bounds, point, &slot, &cell) &&
          FindPageAtCellPosition(combined, cell.row, cell.column, &cell) && cell.page) {
        const HTREEITEM item = ItemOf(cell.page->GetKey());
        const HTREEITEM parent = tree_.GetParentItem(item);
        // The job is opened first so that the page's item is visible. The expansion handler runs
        // inside this call and sets flags of its own, which the end of this method replaces.
        if (parent && parent != root_) SendMessageW(tree_.Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
        tree_.SetItemState(item, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
        tree_.SetAnchorPage(item);
        const JobSettings& s = cell.settings;
        sheet_ = {s.duplex, s.pagesPerSheet, s.layoutOrder, s.orientation, int32_t(s.paperSize)};
      }
    }
  }
  RedrawVisibleCells(false);
  // Bits 1 to 5 of the document's mask are dropped here.
  uint32_t m = doc_->GetCommandMask(&tree_) & ~kLayoutMaskFromDocument;
  if (m && combined->GetNodeCount()) {
    // 0x5B00 is the 0x5800 of the tree click plus the rotate bits 0x0300.
    m |= 0x5B00;
    if (sheet_.pagesPerSheet > 1) m |= kLayoutMask32807;
  }
  frame_->SetUIFlags(int(m));
  UpdateSettingChoices();
}

// Stores the new state in the document's node, so that the next BuildTree can restore it.
LRESULT COrleskView2::OnTreeItemExpanded(HTREEITEM item, UINT state) {
  if (!doc_ || !frame_) return 0;
  doc_->SetNodeExpanded(KeyOf(item), state);
  // A collapsed job's thumbnails are drawn again from their selection.
  if (item && item != root_ && !(state & TVIS_EXPANDED))
    if (COrleskData* n = doc_->GetCombinedJob() ? doc_->GetCombinedJob()->FindNode(KeyOf(item)) : nullptr;
        n && n->GetType() == kJobNode)
      for (CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p))
        p->SetDrawnSelected(false);
  // During a build the refresh is only noted; BuildTree does it once after its last expansion.
  if (buildingTree_)
    expandedWhileBuilding_ = true;
  else
    AfterTreeExpansion();
  return 0;
}

// Expanding or collapsing can change whether the selection holds a collapsed job, hence the rotate
// bits are worked out again here.
void COrleskView2::AfterTreeExpansion() {
  uint32_t m = doc_->GetCommandMask(&tree_);
  if (!doc_->SelectionHasNoCollapsedJob(&tree_)) m &= ~kLayoutMaskRotate;
  frame_->SetUIFlags(int(m));
  RedrawVisibleCells(true);
  UpdateSettingChoices();
}

LRESULT COrleskView2::OnTreeKeyDown(WORD key) {
  // Up and Down are reported before the tree has moved its selection, so the flags are not
  // computed here; the mark makes PreTranslateMessage do it at the next message.
  if (key == 0x26 || key == 0x28) arrowKey_ = true;
  // F2 starts editing the label only when the root is the single selected item.
  if (key == 0x71 && tree_.Hwnd() && tree_.GetSelectedCount() == 1 && tree_.GetFirstSelectedItem() == root_)
    SendMessageW(tree_.Hwnd(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(root_));
  return 0;
}

void COrleskView2::SetSheetSettings(const SheetSettings& s) {
  if (frame_ && frame_->Hwnd()) sheet_ = s;
}

// Collects the selected pages' keys for CombineCommonSettings. Without any, the outputs stay
// untouched, so the caller has to preset them.
void COrleskView2::GetCommonSettings(int32_t* duplex, int32_t* pagesPerSheet, int32_t* paper) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !tree_.Hwnd() || !duplex || !pagesPerSheet || !paper) return;
  std::vector<uint64_t> keys;
  std::vector<HTREEITEM> selected;
  tree_.GetSelectedItems(&selected);
  for (HTREEITEM i : selected) {
    if (i == root_) continue;
    if (tree_.IsJobItem(i)) {
      // A selected job stands for its pages. A page selected as well as its job enters the keys
      // twice, which does not change the result.
      for (HTREEITEM p = TreeNext(tree_.Hwnd(), i, TVGN_CHILD); p; p = TreeNext(tree_.Hwnd(), p, TVGN_NEXT))
        keys.push_back(KeyOf(p));
    } else {
      keys.push_back(KeyOf(i));
    }
  }
  if (keys.empty()) return;
  CombineCommonSettings(combined, keys, duplex, pagesPerSheet, paper);
}

void COrleskView2::UpdateSettingChoices() {
  if (!doc_ || !frame_) return;
  // The "no page" codes of CombineCommonSettings, so the combos are also set when nothing is
  // selected.
  int32_t duplex = 4, perSheet = -1, paper = 259;
  GetCommonSettings(&duplex, &perSheet, &paper);
  frame_->SelectFirstCombo(duplex);
  frame_->SelectSecondCombo(perSheet);
  frame_->SelectThirdCombo(paper);
}

// ---- Buttons and keys ------------------------------------------------------------

std::u16string COrleskView2::QuickFolder() const {
  return doc_ ? doc_->WorkFolderPath() + u"\\" + kStoredJobFolder : std::u16string();
}

void COrleskView2::UpdatePrintButton() {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (HWND b = GetDlgItem(Hwnd(), kLayoutPrint))
    EnableWindow(b, app_.idDisplay || (combined && combined->GetNodeCount() > 0));
}

void COrleskView2::UpdateArchiveButtons() {
  if (HWND b = GetDlgItem(Hwnd(), kQuickSave)) EnableWindow(b, TRUE);
  if (HWND b = GetDlgItem(Hwnd(), kQuickLoad)) EnableWindow(b, doc_ && doc_->HasStoredCombinedJob() == 1);
}

// The buttons form a ring, walked backwards with Shift; disabled archive buttons are stepped over.
// With only kQuickLoad disabled, Tab goes from kLayoutPrint to kQuickSave and from there to
// kToListButton.
int COrleskView2::TabTarget(int focus, bool back) const {
  auto first = [&](std::initializer_list<int> ids) { return FirstEnabled(ids); };
  switch (focus) {
    case kToListButton: return back ? first({kQuickLoad, kQuickSave, kLayoutPrint}) : kCurrentViewButton;
    case kCurrentViewButton: return back ? kToListButton : kLayoutPrint;
    case kLayoutPrint: return back ? kCurrentViewButton : first({kQuickSave, kQuickLoad, kToListButton});
    case kQuickSave: return back ? kLayoutPrint : first({kQuickLoad, kToListButton});
    case kQuickLoad: return back ? first({kQuickSave, kLayoutPrint}) : kToListButton;
  }
  // Focus on any other control enters the ring here.
  return kToListButton;
}

bool COrleskView2::PreTranslateMessage(const MSG& msg) {
  // Set by OnTreeKeyDown. The mark is cleared before the refresh, so one arrow key consumes one
  // message.
  if (arrowKey_) {
    arrowKey_ = false;
    if (doc_ && frame_) frame_->SetUIFlags(int(doc_->GetCommandMask(&tree_)));
    return true;
  }
  if (msg.message == WM_KEYUP && msg.wParam == VK_SHIFT) shiftDown_ = false;
  if (msg.message != WM_KEYDOWN) return false;
  const HWND focus = GetFocus();
  // 0 when the focus is not on a direct child of the form; TabTarget then falls to its default.
  const int id = focus && GetParent(focus) == Hwnd() ? GetDlgCtrlID(focus) : 0;
  switch (msg.wParam) {
    case VK_TAB:
      SetFocus(GetDlgItem(Hwnd(), TabTarget(id, shiftDown_)));
      return true;
    case VK_RETURN:
      if (id == kToListButton || id == kLayoutPrint || id == kQuickSave || id == kQuickLoad) {
        OnCommand(UINT(id));
        return id == kToListButton || id == kLayoutPrint;
      }
      return false;
    case VK_SHIFT:
      shiftDown_ = true;
      return false;
  }
  return false;
}

// Handles the form's own buttons and passes any other id on to OnFrameCommand. Without operations
// set, the steps that need them are skipped and the rest still runs.
bool COrleskView2::OnCommand(UINT id) {
  if (!doc_) return false;
  switch (id) {
    case kToListButton:
      if (ops_) ops_->ShowJobListView();
      return true;
    case kLayoutPrint: {
      if (!frame_) return true;
      SetStatus(kLayoutTextPrinting);
      // The pictures change before the print call and are put back by SetButtonBitmaps once it
      // returns, whatever came of the print.
      for (auto& b : buttons_)
        if (auto* ex = dynamic_cast<COrleskButtonEx*>(b.get())) {
          const int c = GetDlgCtrlID(ex->Hwnd());
          if (c == kCurrentViewButton) ex->SetBitmapsFromResources(LayoutModule(), kLayoutBitmapPrinting, kLayoutMaskColour);
          if (c == kLayoutPrint) ex->SetBitmapsFromResources(LayoutModule(), kLayoutBitmapPrintActive, kLayoutMaskColour);
        }
      if (ops_) ops_->Print();
      SetButtonBitmaps();
      SetStatus(kLayoutTextReady);
      return true;
    }
    case kQuickSave:
      if (ops_) ops_->QuickSave(QuickFolder(), kStoredJobName);
      return true;
    case kQuickLoad: {
      const HWND t = tree_.Hwnd();
      // The tree is not painted between the load and the rebuild, when its items may refer to
      // nodes that have been replaced.
      if (t) SendMessageW(t, WM_SETREDRAW, FALSE, 0);
      if (ops_) ops_->QuickLoad(QuickFolder(), kStoredJobName);
      // Loaded nodes need items and keys of this tree before selection or drawing can find them.
      BuildTree();
      ScrollListToTop();
      UpdateSettingChoices();
      if (CCombinedJob* combined = doc_->GetCombinedJob()) combined->SetModified(true);
      if (t) SendMessageW(t, WM_SETREDRAW, TRUE, 0);
      return true;
    }
  }
  return OnFrameCommand(id, 0);
}

// ---- Messages ------------------------------------------------------------------

LRESULT COrleskView2::OnTreeNotify(NMHDR* nm) {
  switch (nm->code) {
    case NM_CLICK:
      // A standard tree view sends just an NMHDR with NM_CLICK; reading itemNew relies on the
      // tree's sender passing a full NMTREEVIEWW.
      return OnTreeClick(reinterpret_cast<NMTREEVIEWW*>(nm)->itemNew.hItem);
    case NM_RCLICK:
      return OnTreeRightClick();
    case NM_DBLCLK:
      return OnSwallowNotify();
    case TVN_ITEMEXPANDEDW: {
      const auto* tv = reinterpret_cast<NMTREEVIEWW*>(nm);
      return OnTreeItemExpanded(tv->itemNew.hItem, tv->itemNew.state);
    }
    case TVN_KEYDOWN:
      return OnTreeKeyDown(reinterpret_cast<NMTVKEYDOWN*>(nm)->wVKey);
    case TVN_BEGINDRAGW:
      return BeginTreeDrag(*reinterpret_cast<NMTREEVIEWW*>(nm));
  }
  return 0;
}

LRESULT COrleskView2::OnListNotify(NMHDR* nm) {
  switch (nm->code) {
    case NM_CUSTOMDRAW:
      return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(nm));
    case kListItemChanging:
      // A nonzero answer makes the control refuse the change.
      return 1;  // no row is ever selected or focused
    case LVN_ITEMCHANGED: {
      // The list selected a row by itself: taken back at once.
      const auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
      if (lv->uNewState & (LVIS_SELECTED | LVIS_FOCUSED)) {
        // The state is zero from the initialiser and the mask names both bits, so selection and
        // focus are cleared together.
        LVITEMW it{};
        it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list_, LVM_SETITEMSTATE, WPARAM(lv->iItem), reinterpret_cast<LPARAM>(&it));
      }
      return 0;
    }
    case LVN_BEGINDRAG:
      return BeginThumbnailDrag(*reinterpret_cast<NMLISTVIEW*>(nm));
    case NM_CLICK:
      // OnTreeClick resets this, so it tells which of the two controls was clicked last.
      listHasFocus_ = true;
      SelectPageAt(reinterpret_cast<NMITEMACTIVATE*>(nm)->ptAction);
      return 0;
    case NM_RCLICK:
      return OnListRightClick(reinterpret_cast<NMITEMACTIVATE*>(nm)->ptAction);
  }
  return 0;
}

// Returning false leaves the message to the default handling; true means that result is set.
bool COrleskView2::OnFormMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // Passed on for a running drag, yet still reported as unhandled so that normal mouse
      // handling goes on.
      OnDragMouse(msg, lParam);
      return false;
    case WM_COMMAND:
      // The high word is 0 for menu commands and button clicks; other control notifications and
      // accelerators are not taken here.
      if (HIWORD(wParam) != 0) return false;
      *result = OnCommand(LOWORD(wParam)) ? TRUE : FALSE;
      return *result != FALSE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      if (!nm || !nm->hwndFrom) return false;
      LRESULT answer = 0;
      if (nm->hwndFrom == list_)
        answer = OnListNotify(nm);
      else if (nm->hwndFrom == tree_.Hwnd())
        answer = OnTreeNotify(nm);
      else
        return false;
      // A dialog procedure cannot return a notification's answer directly: it goes into
      // DWLP_MSGRESULT and the procedure returns TRUE. Without this, the refusal of row selection
      // and the custom draw answers would not reach the list.
      SetWindowLongPtrW(Hwnd(), DWLP_MSGRESULT, answer);
      *result = TRUE;
      return true;
    }
  }
  return false;
}

}  // namespace zv::arr
