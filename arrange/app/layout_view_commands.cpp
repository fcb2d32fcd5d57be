// The layout view's page commands, as the frame's page toolbar (139) and
// the context menu (129) send them: delete, blank pages, the four moves,
// separate, the two turns; and the context menus of the tree and of the
// sheet list. Every command edits the combined job through the document or
// the thumbnail functions, then brings the tree, the sheet list and the
// setting choices up to date and marks the combined job modified; it runs
// with the wait cursor and the tree's redrawing held.
#include <vector>

#include "arrange/app/command_scope.h"
#include "arrange/app/layout_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/node_lookup.h"
#include "arrange/engine/thumb_hits.h"
#include "platform/window/menu.h"

namespace zv::arr {

namespace {

constexpr UINT kContextMenu = 129;
constexpr UINT kChoiceChanged = 1;  // CBN_SELCHANGE
// DeleteSelection joins these bits to the command mask when the mask is not zero, so a mask of
// zero stays zero.
constexpr uint32_t kDeletedMask = 0x7B00;

// The command table: the toolbar's id and the menu's run one handler.
enum class Command { None, Delete, BlankPortrait, BlankLandscape, First, Previous, Next, Last, Separate, Left, Right };

// Two ids lead to each command, so a new command needs its pair here and a case in OnFrameCommand.
// An id outside the table gives None, which OnFrameCommand hands on to the base class.
Command CommandOf(UINT id) {
  switch (id) {
    case 32773: case 32789: return Command::Delete;
    case 32774: case 32796: return Command::BlankPortrait;
    case 32797: case 32795: return Command::BlankLandscape;
    case 32775: case 32792: return Command::First;
    case 32776: case 32790: return Command::Previous;
    case 32777: case 32791: return Command::Next;
    case 32778: case 32793: return Command::Last;
    case 32779: case 32794: return Command::Separate;
    case 32780: case 32806: return Command::Left;
    case 32781: case 32802: return Command::Right;
  }
  return Command::None;
}

}  // namespace

bool COrleskView2::OnFrameCommand(UINT id, UINT code) {
  // A combo box reports a new selection with code 1, while a menu item or a button click comes
  // with code 0. Code 1 is taken for ids 32782 to 32784; with other ids it falls to the next test
  // and returns false.
  if (code == kChoiceChanged && id >= 32782 && id <= 32784) {
    OnChoiceChanged(id);
    return true;
  }
  if (code != 0) return false;
  switch (CommandOf(id)) {
    case Command::Delete: DeleteSelection(); return true;
    case Command::BlankPortrait: OnAddBlankPage(false); return true;
    case Command::BlankLandscape: OnAddBlankPage(true); return true;
    case Command::First: MoveSelection(kMoveFirst); return true;
    case Command::Previous: MoveSelection(kMoveUp); return true;
    case Command::Next: MoveSelection(kMoveDown); return true;
    case Command::Last: MoveSelection(kMoveLast); return true;
    case Command::Separate: SeparateSelection(); return true;
    case Command::Left: RotateSelection(-90); return true;
    case Command::Right: RotateSelection(90); return true;
    case Command::None: break;
  }
  // The 4-pages order (32809, 32810) is the base's.
  return COrleskViewBase::OnCommand(id);
}

void COrleskView2::DeleteSelection() {
  CWaitCursor wait(&waitCursor_);
  DelayDraw hold(tree_.Hwnd(), false);
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!doc_ || !frame_ || !tree_.Hwnd()) return;
  if (tree_.GetSelectedCount()) {
    std::vector<HTREEITEM> items;
    // The handles are copied out of the tree before ClearSelection runs, so DeleteTreeItems works
    // from the selection as it stood when the command came.
    tree_.GetSelectedItems(&items);
    doc_->ClearSelection();
    doc_->DeleteTreeItems(&tree_, items);
  }
  // Asked after the deletion, because the mask is worked out from the tree, which the deletion may
  // just have changed.
  const uint32_t m = doc_->GetContextCommandMask(&tree_);
  frame_->SetUIFlags(int(m ? m | kDeletedMask : 0));
  if (combined) combined->SetModified(true);
  RebuildSheetList();
  UpdateSettingChoices();
}

void COrleskView2::OnAddBlankPage(bool landscape) {
  CWaitCursor wait(&waitCursor_);
  DelayDraw hold(tree_.Hwnd(), false);
  // A result other than 0 ends the command here, with nothing marked modified and no rebuild.
  if (!doc_ || AddBlankPage(landscape) != 0) return;
  if (CCombinedJob* combined = doc_->GetCombinedJob()) combined->SetModified(true);
  RebuildSheetList();
  UpdateSettingChoices();
}

// Tells whether the selected items form one unbroken run of visible items from first to last. Two
// walks take n - 1 steps between them; the run is unbroken when the items stepped on are selected
// and both walks end on the same one. With items 1, 2 and 4 selected, n is 3 and each walk takes
// one step: the forward one reaches 2, the backward one reaches 3, which is not selected, so the
// answer is false.
bool COrleskView2::IsContiguousSelection(HTREEITEM first, HTREEITEM last) {
  const HWND t = tree_.Hwnd();
  const int n = tree_.GetSelectedCount();
  if (n == 1) return true;
  if (!t || !first || !last || n < 1) return false;
  auto selected = [&](HTREEITEM i) { return i && (tree_.GetItemState(i, TVIS_SELECTED) & TVIS_SELECTED); };
  // The walks from both ends over selected visible neighbours meet in the
  // middle: for an even count the backward walk stops one short of half.
  const int back = n % 2 ? (n - 1) / 2 : n / 2 - 1;
  // For n = 5 both walks take 2 steps. For n = 4 the backward walk takes 1 and the forward walk 2,
  // and for n = 2 they take 0 and 1.
  const int forward = n - 1 - back;
  HTREEITEM a = first, b = last;
  for (int i = 0; i < forward; ++i) {
    a = TreeItemNext(t, a, TVGN_NEXTVISIBLE);
    if (!selected(a)) return false;
  }
  for (int i = 0; i < back; ++i) {
    b = TreeItemNext(t, b, TVGN_PREVIOUSVISIBLE);
    if (!selected(b)) return false;
  }
  return a == b;
}

// Resolves a tree item to a page through the node keys. A top-level item is either a job, which
// gives its first page, or a page itself; a lower item is looked up by key inside its parent's
// job. The root, a null item and a key without a node give null.
CPageData* COrleskView2::FirstPageOfItem(HTREEITEM item) {
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !item || item == root_) return nullptr;
  if (IsTopLevelItem(item)) {
    COrleskData* node = combined->FindNode(KeyOf(item));
    if (CJobData* j = JobNodeOf(node)) return j->GetFirstPage();
    return PageNodeOf(node);
  }
  CJobData* j = JobNodeOf(combined->FindNode(KeyOf(tree_.GetParentItem(item))));
  return j ? FindJobPage(j, KeyOf(item)) : nullptr;
}

void COrleskView2::MoveSelection(uint32_t direction) {
  CWaitCursor wait(&waitCursor_);
  DelayDraw hold(tree_.Hwnd(), false);
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !tree_.Hwnd()) return;
  const HTREEITEM first = tree_.GetFirstSelectedItem(), last = tree_.GetLastSelectedItem();
  // A selection with gaps is turned away before the document is asked whether the move is
  // possible.
  if (!first || !IsContiguousSelection(first, last)) return;
  if (!doc_->CanMoveTreeSelection(&tree_, direction)) return;
  doc_->MoveTreeSelection(&tree_, direction);
  RebuildSheetList();
  // The first selected item is read again, since the handle taken before the move need not stand
  // for the moved page any more. The scroll follows the rebuild so that the row number fits the
  // new list.
  if (CPageData* page = FirstPageOfItem(tree_.GetFirstSelectedItem())) {
    ScrollToRow(page->GetSheetNumber());
    RedrawVisibleCells(false);
    combined->SetModified(true);
    UpdateSettingChoices();
  }
}

void COrleskView2::SeparateSelection() {
  CWaitCursor wait(&waitCursor_);
  DelayDraw hold(tree_.Hwnd(), false);
  if (!doc_ || !frame_ || !tree_.Hwnd()) return;
  std::vector<HTREEITEM> items;
  tree_.GetSelectedItems(&items);
  // The items returned by the separation become the selection first; the mask asked for next then
  // answers for them and not for the old items.
  tree_.SelectItems(doc_->SeparateTreeItems(&tree_, items));
  frame_->SetUIFlags(int(doc_->GetContextCommandMask(&tree_)));
  RebuildSheetList();
  if (CCombinedJob* combined = doc_->GetCombinedJob()) combined->SetModified(true);
  UpdateSettingChoices();
}

void COrleskView2::RotateSelection(int degrees) {
  CWaitCursor wait(&waitCursor_);
  DelayDraw hold(tree_.Hwnd(), false);
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!combined || !tree_.Hwnd()) return;
  RotateSelectedPages(combined, TreeSelection(tree_), combined->GetFirstNode(), degrees);
  // A turn redraws the visible cells and leaves the sheet list as it is, unlike the other page
  // commands here, which rebuild it.
  RedrawVisibleCells(true);
  combined->SetModified(true);
  UpdateSettingChoices();
}

// ---- The context menus ------------------------------------------------------------

void COrleskView2::UpdateToolbar(uint32_t mask) {
  // Gathers the view's own answers, which the mask does not carry, for the frame to combine with
  // it. The frame pointer is used unchecked, so callers test it first, as both right-click
  // handlers do.
  ToolbarViewAnswers answers;
  answers.blankPages = CanAddBlankPage();
  answers.moves = CanMoveSelection();
  answers.mode = IsJobSelection() ? GetSelectionKind() : 0;
  answers.firstCombo = CanUseDuplexChoice();
  frame_->UpdateToolbarButtons(int(mask), &answers);
}

void COrleskView2::TrackContextMenu() {
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kContextMenu));
  // TrackPopupMenu needs a popup, so the first submenu of the loaded menu bar is shown. Destroying
  // the loaded menu also destroys that submenu.
  HMENU sub = menu ? GetSubMenu(menu, 0) : nullptr;
  if (sub) {
    RelabelMenu(sub);
    POINT at{};
    GetCursorPos(&at);
    // Without TPM_RETURNCMD the choice reaches the frame's window as a WM_COMMAND, the same way as
    // a toolbar click. The position is in screen coordinates, as GetCursorPos gives it.
    TrackPopupMenu(sub, TPM_RIGHTBUTTON, at.x, at.y, 0, frame_->Hwnd(), nullptr);
  }
  if (menu) DestroyMenu(menu);
}

LRESULT COrleskView2::OnTreeRightClick() {
  listHasFocus_ = false;
  if (!doc_ || !frame_ || !frame_->Hwnd()) return 0;
  const uint32_t m = doc_->GetCommandMask(&tree_);
  frame_->SetUIFlags(int(m));
  RedrawVisibleCells(false);
  const int kind = GetSelectionKind();
  // For the other selection kinds the toolbar and the choices stay as they are until the menu has
  // closed; the choices are then updated for every kind.
  if (kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5) {
    UpdateSettingChoices();
    UpdateToolbar(m);
  }
  TrackContextMenu();
  UpdateSettingChoices();
  return 0;
}

LRESULT COrleskView2::OnListRightClick(POINT point) {
  listHasFocus_ = true;
  if (!doc_ || !frame_ || !frame_->Hwnd()) return 0;
  // The page under the pointer is selected before the mask is asked, so that the menu answers for
  // the place clicked and not for the earlier selection.
  SelectPageAt(point);
  const uint32_t m = doc_->GetCommandMask(&tree_);
  frame_->SetUIFlags(int(m));
  UpdateToolbar(m);
  TrackContextMenu();
  return 0;
}

}  // namespace zv::arr
