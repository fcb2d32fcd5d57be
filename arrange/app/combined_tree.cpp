// The job list view's tree of the combined job (control 1001): built from
// the model, clicks and expansion kept in step with the jobs' pages, the
// context menu, the four moves, the root's rename, and the drag of items
// inside the tree. Every command runs with the wait cursor and the tree's
// redrawing suspended, and ends with the combined job marked modified and
// its sheet marks recomputed.
#include <vector>

#include "arrange/app/command_scope.h"
#include "arrange/app/document_view.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/node_lookup.h"
#include "arrange/app/main_frame.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/sheet_marks.h"
#include "platform/window/dragimage.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"

namespace zv::arr {

namespace {

constexpr UINT kTreeContextMenu = 129;
constexpr UINT kTextTitle = 10000, kTextDropRefused = 10004;
constexpr UINT kTreeCaretSelected = TVIS_SELECTED | TVIS_FOCUSED;
constexpr int kDragHotSpot = 15;
constexpr UINT kDropFlagsOfList = 1;
constexpr UINT kKeyUp = 0x26, kKeyDown = 0x28, kKeyRename = 0x71;  // up, down, F2

// A list of the direct children taken at once, without their own children; empty for an item that
// has none.
std::vector<HTREEITEM> ChildItems(HWND tree, HTREEITEM item) {
  std::vector<HTREEITEM> out;
  for (HTREEITEM c = TreeItemNext(tree, item, TVGN_CHILD); c; c = TreeItemNext(tree, c, TVGN_NEXT)) out.push_back(c);
  return out;
}

}  // namespace

void COrleskView1::RecomputeSheetMarks() {
  // The qualified name is needed: inside the class the plain one would find this member instead of
  // the engine's function.
  if (doc_) zv::arr::RecomputeSheetMarks(doc_->GetCombinedJob());
}

// ---- Building --------------------------------------------------------------

void COrleskView1::BuildCombinedJobTree() {
  CCombinedJob* job = doc_ ? doc_->GetCombinedJob() : nullptr;
  const HWND h = tree_.Hwnd();
  if (!job || !h) return;
  // While this is set OnTreeItemExpanded returns at once, so expansions reported during the build
  // are not written back to the model or passed on to the pages.
  buildingTree_ = true;
  SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  ShowCombinedJobTree(&tree_, job);
  treeRoot_ = tree_.GetRootItem();
  buildingTree_ = false;
}

// ---- Clicks, expansion, keys --------------------------------------------------

void COrleskView1::PassSelectionToPages(HTREEITEM job) {
  // Works both ways: the pages of an unselected job are deselected.
  const UINT state = tree_.GetItemState(job, TVIS_SELECTED) & TVIS_SELECTED;
  for (HTREEITEM c : ChildItems(tree_.Hwnd(), job)) tree_.SetItemState(c, state, TVIS_SELECTED);
}

// Brings jobs and pages into one selection state after the tree has handled the click, then
// refreshes the commands. A click on the root selects the top-level items and the pages of
// expanded jobs; the pages of a collapsed job are left as they are.
void COrleskView1::OnTreeClick() {
  if (!doc_ || !frame_) return;
  const HWND h = tree_.Hwnd();
  const HTREEITEM root = tree_.GetRootItem();
  const HTREEITEM clicked = tree_.GetCaret();
  auto expanded = [&](HTREEITEM i) { return (tree_.GetItemState(i, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; };
  if (clicked && clicked == root) {
    bool first = true;
    for (HTREEITEM top : ChildItems(h, root)) {
      tree_.SetItemState(top, first ? kTreeCaretSelected : TVIS_SELECTED, first ? kTreeCaretSelected : TVIS_SELECTED);
      first = false;
      if (expanded(top))
        for (HTREEITEM c : ChildItems(h, top)) tree_.SetItemState(c, TVIS_SELECTED, TVIS_SELECTED);
    }
  } else if (clicked) {
    if (!TreeItemNext(h, clicked, TVGN_CHILD))
      SyncJobSelection(clicked);
    else if (expanded(clicked))
      PassSelectionToPages(clicked);
    const HTREEITEM last = tree_.GetLastSelectedItem();
    if (tree_.GetSelectedCount() > 1 && last && tree_.IsPageItem(last)) SyncJobSelection(last);
    // Settles each expanded job in view. One that is selected by now selects all its pages, so the
    // job's own state must be right before this loop. An unselected one becomes selected once all
    // its pages are: with two of three pages selected nothing changes, with the third the job
    // joins them.
    for (HTREEITEM i = root; i; i = tree_.GetNextVisible(i)) {
      if (i == root || !TreeItemNext(h, i, TVGN_CHILD) || !expanded(i)) continue;
      if (tree_.GetItemState(i, TVIS_SELECTED) & TVIS_SELECTED) {
        PassSelectionToPages(i);
      } else {
        bool all = true;
        for (HTREEITEM c : ChildItems(h, i)) all = all && (tree_.GetItemState(c, TVIS_SELECTED) & TVIS_SELECTED);
        if (all) tree_.SetItemState(i, TVIS_SELECTED, TVIS_SELECTED);
      }
    }
  }
  // The mask is worked out from the tree, so it is read after the last change of selection.
  frame_->SetUIFlags(int(doc_->GetCommandMask(&tree_)));
}

void COrleskView1::OnTreeItemExpanded(HTREEITEM item) {
  if (!doc_ || !frame_ || !item || buildingTree_) return;
  const UINT state = tree_.GetItemState(item, TVIS_EXPANDED | TVIS_SELECTED);
  // Collapsing is recorded as well as expanding; only expanding goes on to touch the selection
  // below.
  doc_->SetNodeExpanded(KeyOf(item), state);
  if (item != tree_.GetRootItem() && tree_.IsJobItem(item) && (state & TVIS_EXPANDED)) {
    if (state & TVIS_SELECTED) tree_.SetItemState(item, kTreeCaretSelected, kTreeCaretSelected);
    PassSelectionToPages(item);
  }
  frame_->SetUIFlags(int(doc_->GetCommandMask(&tree_)));
}

void COrleskView1::OnTreeKeyDown(UINT vk) {
  // The tree reports a key before acting on it, so the selection is still the old one here and the
  // arrow is only noted.
  if (vk == kKeyUp || vk == kKeyDown) treeKey_ = true;
  if (vk != kKeyRename || tree_.GetSelectedCount() != 1) return;
  const HTREEITEM root = tree_.GetRootItem();
  if (root && tree_.GetFirstSelectedItem() == root)
    SendMessageW(tree_.Hwnd(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(root));
}

bool COrleskView1::OnTreeEndLabelEdit(const NMTVDISPINFOW& info) {
  CCombinedJob* job = doc_ ? doc_->GetCombinedJob() : nullptr;
  // The text is null when the edit was cancelled. That and an empty name are refused, which leaves
  // the old name in both the tree and the job.
  if (!job || info.item.hItem != tree_.GetRootItem() || !info.item.pszText || !*info.item.pszText) return false;
  job->SetName(info.item.pszText, false);
  job->SetModified(true);
  return true;
}

void COrleskView1::OnTreeRightClick() {
  if (!doc_ || !frame_) return;
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTreeContextMenu));
  // A popup can't be shown from the loaded menu bar itself, only from its submenu. The submenu
  // belongs to the bar, so destroying the bar frees both.
  HMENU sub = menu ? GetSubMenu(menu, 0) : nullptr;
  if (!sub) {
    if (menu) DestroyMenu(menu);
    return;
  }
  RelabelMenu(sub);
  // These two bits are dropped whatever the selection: a mask of 0x305 becomes 0x005.
  contextMask_ = int(doc_->GetContextCommandMask(&tree_) & ~uint32_t(0x100 | 0x200));
  frame_->SetUIFlags(contextMask_);
  const int kind = GetSelectionKind();
  if (kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5) {
    ToolbarViewAnswers answers;
    answers.blankPages = CanAddBlankPage();
    answers.moves = CanMoveSelection();
    answers.mode = kind;
    frame_->UpdateToolbarButtons(contextMask_, &answers);
  }
  POINT at{};
  GetCursorPos(&at);
  // The choice reaches the frame window as a command message, not this view. The call returns once
  // the menu has closed, so the menu can be destroyed right after it.
  TrackPopupMenu(sub, TPM_RIGHTBUTTON, at.x, at.y, 0, frame_->Hwnd(), nullptr);
  DestroyMenu(menu);
}

// ---- Commands -------------------------------------------------------------------

bool COrleskView1::OnTreeCommand(UINT id) {
  // Two command ids lead to each direction. The answer true says that the id is a move, not that
  // something moved, since MoveTreeSelection may still refuse.
  uint32_t direction = 0;
  switch (id) {
    case 32792: case 32775: direction = kMoveFirst; break;
    case 32790: case 32776: direction = kMoveUp; break;
    case 32791: case 32777: direction = kMoveDown; break;
    case 32793: case 32778: direction = kMoveLast; break;
    default: return false;
  }
  MoveTreeSelection(direction);
  return true;
}

bool COrleskView1::IsSelectedRun() {
  const HTREEITEM first = tree_.GetFirstSelectedItem(), last = tree_.GetLastSelectedItem();
  if (!first || !last) return false;
  // The selected items follow one another in visible order: the walk from
  // the first over selected next items reaches the last after all of them.
  HTREEITEM a = first;
  // One step fewer than the selected count: three selected items need two steps, and a gap ends
  // the walk early. A single item takes no step and is its own last.
  for (int i = 1; i < tree_.GetSelectedCount(); ++i)
    if (!(a = tree_.GetNextIfSelected(a))) return false;
  return a == last;
}

void COrleskView1::MoveTreeSelection(uint32_t direction) {
  CCombinedJob* job = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!job || !frame_ || !IsSelectedRun()) return;
  // The refusals come before the wait cursor, the redraw hold and the modified mark, so a refused
  // move leaves no trace.
  if (!doc_->CanMoveTreeSelection(&tree_, direction)) return;
  CWaitCursor wait(&waitCursor_, &waitMarks_);
  DelayDraw hold(tree_.Hwnd());
  doc_->MoveTreeSelection(&tree_, direction);
  job->SetModified(true);
  RecomputeSheetMarks();
}

// ---- The drag inside the tree ------------------------------------------------------

void COrleskView1::OnTreeBeginDrag(const NMTREEVIEWW& nm) {
  HIMAGELIST image = StartTreeDrag(tree_, nm, kDragHotSpot);
  // Without an image no drag state is set. With one, the image list is kept in dragImage_ until
  // OnTreeDragEnd destroys it.
  if (!image) return;
  treeDrag_ = true;
  dragImage_ = image;
  dragSource_ = nm.hdr.hwndFrom;
  dragAllowed_ = true;
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  dropTarget_ = nullptr;
}

// Runs for each move of the drag: finds the item under the pointer, decides whether it may take
// the drop, and keeps it in dropTarget_ for OnTreeDragEnd, null when refused.
void COrleskView1::OnTreeDragMove(POINT screen) {
  const HWND h = tree_.Hwnd();
  SendMessageW(h, TVM_SETINSERTMARK, 0, 0);
  const HWND under = WindowFromPoint(screen);
  HTREEITEM target = nullptr;
  if (under && WindowClass(under) == u"systreeview32") {
    TVHITTESTINFO hit{};
    hit.pt = screen;
    // The hit test wants client coordinates of the window it is sent to, which may be a tree other
    // than this one.
    ScreenToClient(under, &hit.pt);
    target = reinterpret_cast<HTREEITEM>(SendMessageW(under, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  }
  // The order matters: an item of another tree stops at the window comparison and never reaches
  // IsValidDropTarget.
  const bool allowed = target && under == h && CanDragSelection() && IsValidDropTarget(target);
  dragAllowed_ = allowed;
  SetCursor(LoadCursorW(nullptr, allowed ? IDC_ARROW : IDC_NO));
  dropTarget_ = allowed ? target : nullptr;
  // A null target takes the highlight off the item that had it before.
  SendMessageW(h, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(dropTarget_));
  if (dropTarget_) SendMessageW(h, TVM_SETINSERTMARK, TRUE, reinterpret_cast<LPARAM>(dropTarget_));
  // The drag image is hidden while the tree repaints, or the painting would spoil what lies under
  // it. UpdateWindow forces the paint to happen now, between hiding and showing.
  ImageList_DragShowNolock(FALSE);
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  ImageList_DragShowNolock(TRUE);
  ImageList_DragMove(screen.x, screen.y);
}

void COrleskView1::OnTreeDragEnd(POINT screen) {
  // Cleared first, because ReleaseCapture sends its capture-changed message before it returns.
  treeDrag_ = false;
  ReleaseCapture();
  // The arrow once the capture is gone, as the desktop shows it at the next
  // mouse message.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  ImageList_DragLeave(nullptr);
  ImageList_EndDrag();
  if (dragImage_) ImageList_Destroy(dragImage_);
  dragImage_ = nullptr;
  const HWND h = tree_.Hwnd();
  SendMessageW(h, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  const HWND under = WindowFromPoint(screen);
  // Taken out of the member before the drop, which may open a message box with a message loop of
  // its own.
  const HTREEITEM target = dropTarget_;
  dropTarget_ = nullptr;
  // The item isn't looked up again at the release point: the drop goes to the target the last move
  // allowed, and without one nothing is dropped.
  if (dragSource_ && WindowClass(dragSource_) == u"systreeview32" && under &&
      WindowClass(under) == u"systreeview32") {
    SendMessageW(h, TVM_SETINSERTMARK, 0, 0);
    if (target) DropOnTree(target);
  }
  dragSource_ = nullptr;
}

void COrleskView1::DropOnTree(HTREEITEM target) {
  CCombinedJob* job = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!job) return;
  CWaitCursor wait(&waitCursor_, &waitMarks_);
  DelayDraw hold(tree_.Hwnd());
  job->ClearPageFlag2();
  if (doc_->DropSelection(&tree_, target, kDropFlagsOfList) == kDropRefused) {
    const std::u16string text = Text(kTextDropRefused), title = Text(kTextTitle);
    MessageBoxW(Hwnd(), text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Restoring may separate jobs and so replace nodes; the sheet marks are therefore recomputed
  // after it.
  RestoreTreeAfterDrop();
  job->SetModified(true);
  RecomputeSheetMarks();
}

// Rebuilds selection and expansion from the flags on the nodes. The first pass reselects and
// expands and collects the jobs that received a drop; the second separates those.
void COrleskView1::RestoreTreeAfterDrop() {
  CCombinedJob* job = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!job) return;
  tree_.SelectAll(false);
  auto select = [&](COrleskData* n) {
    // The flag is used up here, so a later drop doesn't select the node again.
    n->SetFlags(n->GetFlags() & ~kNodeReselect);
    tree_.SetItemState(ItemOf(n->GetKey()), kTreeCaretSelected, kTreeCaretSelected);
  };
  std::vector<CJobData*> separate;
  for (COrleskData* n = job->GetFirstNode(); n; n = n->GetNext()) {
    if (n->GetFlags() & kNodeReselect) select(n);
    if (n->GetType() != kJobNode) continue;
    auto* j = static_cast<CJobData*>(n);
    if (j->GetFlags() & kNodeExpanded) {
      // The job is expanded before its pages are selected; pages of a job not marked expanded are
      // passed over.
      SendMessageW(tree_.Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(j->GetKey())));
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
        if (p->GetFlags() & kNodeReselect) select(p);
    }
    if (j->GetFlags() & kNodeReceivedDrop) separate.push_back(j);
  }
  // Separating replaces the job nodes: the list is walked first.
  for (CJobData* j : separate) {
    std::vector<HTREEITEM> pages, made;
    for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
      if (tree_.GetItemState(ItemOf(p->GetKey()), TVIS_SELECTED) & TVIS_SELECTED) pages.push_back(ItemOf(p->GetKey()));
    // Looked up before the call: after a success the node behind j may be gone, while its old item
    // still has to be deleted.
    const HTREEITEM item = ItemOf(j->GetKey());
    if (doc_->SeparateJob(j->GetKey(), &tree_, &made, &pages) == 0) {
      SendMessageW(tree_.Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
      tree_.SelectAll(false);
      tree_.SelectItems(made);
    } else {
      // On failure the job stays, and without the flag the next drop won't try to separate it
      // again.
      j->SetFlags(j->GetFlags() & ~kNodeReceivedDrop);
    }
  }
}

// ---- Notifications ------------------------------------------------------------------

bool COrleskView1::OnTreeNotify(const NMHDR* nm, INT_PTR* result) {
  switch (nm->code) {
    case NM_CLICK:
      OnTreeClick();
      break;
    case NM_RCLICK:
      OnTreeRightClick();
      break;
    case NM_DBLCLK:
      // A dialog hands its answer to a notification back through DWLP_MSGRESULT; the procedure's
      // own TRUE only says that the message was handled.
      SetWindowLongPtrW(Hwnd(), DWLP_MSGRESULT, OnSwallowNotify());
      break;
    case TVN_ITEMEXPANDEDW:
      OnTreeItemExpanded(reinterpret_cast<const NMTREEVIEWW*>(nm)->itemNew.hItem);
      break;
    case TVN_KEYDOWN:
      OnTreeKeyDown(reinterpret_cast<const NMTVKEYDOWN*>(nm)->wVKey);
      break;
    case TVN_BEGINDRAGW:
      OnTreeBeginDrag(*reinterpret_cast<const NMTREEVIEWW*>(nm));
      break;
    case TVN_ENDLABELEDITW: {
      const bool take = OnTreeEndLabelEdit(*reinterpret_cast<const NMTVDISPINFOW*>(nm));
      // TRUE makes the tree keep the edited label, FALSE brings the old one back.
      SetWindowLongPtrW(Hwnd(), DWLP_MSGRESULT, take ? TRUE : FALSE);
      break;
    }
    default:
      // Other codes leave *result untouched and count as not handled.
      return false;
  }
  *result = TRUE;
  return true;
}

}  // namespace zv::arr
