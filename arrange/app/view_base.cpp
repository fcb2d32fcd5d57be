/*
 * Creates the form window of a view, binds it to its object and reads the tree's selection for the
 * commands. FormProc finds the object through DWLP_USER and offers each message first to the
 * derived view, then to the shared routing. GetSelectionKind condenses the selection into a number
 * from 0 to 8, and the enabling of moves, drags, duplex and blank pages is decided from that
 * number. The tree and its root come from the derived view and are asked for anew in each call, so
 * a view without a tree yet is tolerated.
 */
#include "arrange/app/view_base.h"

#include <vector>

#include "arrange/app/form_messages.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/tooltip_text.h"
#include "platform/window/dialog.h"
#include "platform/window/dragimage.h"
#include "platform/window/menu.h"

namespace zv::arr {

namespace {

constexpr int kLayoutList = 1004;

bool In(UINT id, std::initializer_list<UINT> ids) {
  for (UINT i : ids)
    if (i == id) return true;
  return false;
}

}  // namespace

// The pointer is cleared before the window goes, because DestroyWindow sends further messages and
// the derived part of the object no longer exists here. FormProc then answers them FALSE. IsWindow
// covers a form already destroyed together with its parent.
COrleskViewBase::~COrleskViewBase() {
  if (hwnd_ && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
  }
}

// WM_INITDIALOG delivers the object given to CreateDialogIndirectParamW and is consumed here, so
// OnFormMessage never sees it. Messages that arrive before it find no object and get FALSE.
INT_PTR COrleskViewBase::FormProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(h, DWLP_USER, lParam);
    return TRUE;
  }
  auto* self = reinterpret_cast<COrleskViewBase*>(GetWindowLongPtrW(h, DWLP_USER));
  if (!self) return FALSE;
  INT_PTR result = FALSE;
  if (self->OnFormMessage(msg, wParam, lParam, &result)) return result;
  RouteFormMessage(self, h, msg, wParam, lParam, &result);
  return result;
}

bool COrleskViewBase::Create(HWND parent, const RECT& rect, UINT id, DWORD style) {
  const DWORD want = style ? style : (WS_CHILD | WS_VISIBLE | WS_BORDER);
  const void* tmpl = app_.ui ? app_.ui->GetDlgTemplate(GetViewTemplateId()) : nullptr;
  if (!tmpl) return false;
  // hwnd_ is set only when this call returns, so a message handled during creation still sees a
  // null Hwnd().
  hwnd_ = CreateDialogIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(tmpl), parent, &COrleskViewBase::FormProc,
                                     reinterpret_cast<LPARAM>(this));
  if (!hwnd_) return false;
  // The border and the caption only as far as asked for; no client edge.
  DWORD s = DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  // This clears bits and adds none. WS_CAPTION is WS_BORDER plus WS_DLGFRAME, so with the default
  // style only the WS_DLGFRAME bit is removed and a border in the template stays.
  s &= ~((WS_BORDER | WS_CAPTION) & ~want);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, LONG_PTR(s));
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CLIENTEDGE));
  SetWindowLongPtrW(hwnd_, GWLP_ID, LONG_PTR(id));
  // The position is applied even for an empty rectangle; just the size is left alone.
  const bool keepSize = rect.right <= rect.left || rect.bottom <= rect.top;
  SetWindowPos(hwnd_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE | (keepSize ? SWP_NOSIZE : 0));
  if (want & WS_VISIBLE) ShowWindow(hwnd_, SW_SHOWNORMAL);
  return true;
}

// ---- Items and selection kinds -------------------------------------------

int COrleskViewBase::ClassifyItem(HTREEITEM item) {
  CMultiTree* t = GetTreeCtrl();
  // The root is neither job nor page and yields 0, the same as no item.
  if (!t || !item || item == GetRootItem()) return 0;
  if (t->IsJobItem(item)) return 1;
  if (t->IsPageItem(item)) return 4;
  return 0;
}

bool COrleskViewBase::IsTopLevelItem(HTREEITEM item) {
  CMultiTree* t = GetTreeCtrl();
  return !t || t->GetParentItem(item) == GetRootItem();
}

// Kinds: 0 nothing usable, 1 one job, 2 adjacent jobs, 3 jobs with gaps, 4 one page, 5 an unbroken
// run, 6 a run with gaps or pages of several jobs, 7 and 8 mixtures that cut across jobs. From two
// items on, the first one picks the rule that decides.
int COrleskViewBase::GetSelectionKind() {
  CMultiTree* t = GetTreeCtrl();
  if (!t) return 0;
  const int n = t->GetSelectedCount();
  if (n == 0) return 0;
  HTREEITEM first = t->GetFirstSelectedItem();
  if (n == 1) return ClassifyItem(first);
  // A selected root is skipped but still counted in n: root plus one page gives n == 2 and is
  // classified as that single page, 4.
  if (first == GetRootItem()) {
    first = t->GetNextSelectedItem(first);
    if (!first) return 0;
    if (n == 2) return ClassifyItem(first);
  }
  switch (ClassifyItem(first)) {
    case 1: return JobRule(*t, first);
    case 4: return t->GetParentItem(first) == GetRootItem() ? TopPageRule(*t, first) : JobPageRule(*t, first);
  }
  return 0;
}

// Walks the selection while lastJob remembers the latest selected job. Pages under lastJob do not
// count against it, so J1 with its pages followed by its neighbour J2 gives 2, and J1 with J3
// gives 3. A top-level page ends jobsOnly and leads to 5 or 6. A page whose job is not selected
// gives 8, or 7 when a top-level page is selected too.
int COrleskViewBase::JobRule(CMultiTree& t, HTREEITEM first) {
  const HTREEITEM root = GetRootItem();
  bool contiguous = true, consecutive = true, jobsOnly = true, topPage = false, foreignPage = false;
  HTREEITEM lastJob = first, previous = first;
  for (HTREEITEM b = t.GetNextSelectedItem(first); b; previous = b, b = t.GetNextSelectedItem(b)) {
    // Contiguity is measured in visible rows, whereas the adjacency of jobs below is measured by
    // siblings, so that a job's expanded pages do not separate it from the next job.
    if (b != t.GetNextVisible(previous)) contiguous = false;
    if (t.IsPageItem(b)) {
      const HTREEITEM parent = t.GetParentItem(b);
      if (parent != lastJob) {
        consecutive = false;
        jobsOnly = false;
        if (parent == root)
          topPage = true;
        else if (!(t.GetItemState(parent, TVIS_SELECTED) & TVIS_SELECTED))
          foreignPage = true;
      }
    } else if (t.IsJobItem(b)) {
      const auto next = reinterpret_cast<HTREEITEM>(
          SendMessageW(t.Hwnd(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(lastJob)));
      if (b != next) consecutive = false;
      lastJob = b;
    }
  }
  if (foreignPage) return topPage ? 7 : 8;
  if (jobsOnly) return consecutive ? 2 : 3;
  return contiguous ? 5 : 6;
}

// For a selection that starts with a top-level page. Pages inside a job are accepted only if that
// job is selected as well; the first one that breaks this settles the answer as 7.
int COrleskViewBase::TopPageRule(CMultiTree& t, HTREEITEM first) {
  const HTREEITEM root = GetRootItem();
  bool contiguous = true;
  HTREEITEM previous = first;
  for (HTREEITEM b = t.GetNextSelectedItem(first); b; previous = b, b = t.GetNextSelectedItem(b)) {
    if (b != t.GetNextVisible(previous)) contiguous = false;
    if (t.IsPageItem(b)) {
      const HTREEITEM parent = t.GetParentItem(b);
      if (parent != root && !(t.GetItemState(parent, TVIS_SELECTED) & TVIS_SELECTED)) return 7;
    }
  }
  return contiguous ? 5 : 6;
}

// For a selection that starts with a page inside a job. The order of the final tests matters: a
// top-level page outranks a selected job, and both outrank pages of a second job. Pages of one job
// alone give 5 without gaps, else 6.
int COrleskViewBase::JobPageRule(CMultiTree& t, HTREEITEM first) {
  const HTREEITEM root = GetRootItem();
  const HTREEITEM job = t.GetParentItem(first);
  bool contiguous = true, topPage = false, otherJob = false, jobSeen = false;
  HTREEITEM previous = first;
  for (HTREEITEM b = t.GetNextSelectedItem(first); b; previous = b, b = t.GetNextSelectedItem(b)) {
    if (b != t.GetNextVisible(previous)) contiguous = false;
    if (t.IsPageItem(b)) {
      const HTREEITEM parent = t.GetParentItem(b);
      if (parent == root)
        topPage = true;
      else if (parent != job)
        otherJob = true;
    } else if (t.IsJobItem(b)) {
      jobSeen = true;
    }
  }
  if (topPage) return 7;
  if (jobSeen) return 8;
  if (otherJob) return 6;
  return contiguous ? 5 : 6;
}

bool COrleskViewBase::CanMoveSelectionDefault() {
  CMultiTree* t = GetTreeCtrl();
  if (!t) return false;
  const int kind = GetSelectionKind();
  // These are the kinds without gaps, which can move as one block. With everything but the root
  // selected there is nothing left to move past.
  if (kind != 1 && kind != 2 && kind != 4 && kind != 5) return false;
  return !t->AllButRootSelected();
}

bool COrleskViewBase::CanDragSelection() { return CanMoveSelectionDefault(); }

bool COrleskViewBase::IsValidDropTarget(HTREEITEM item) {
  CMultiTree* t = GetTreeCtrl();
  if (!t || !item) return false;
  // The selection cannot be dropped on itself, nor, by the next test, on a child of a selected
  // item that has been expanded. TVIS_EXPANDEDONCE stays set after the item is collapsed again.
  if (t->GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) return false;
  const HTREEITEM parent = t->GetParentItem(item);
  if (parent && (t->GetItemState(parent, TVIS_SELECTED | TVIS_EXPANDEDONCE) ==
                 (TVIS_SELECTED | TVIS_EXPANDEDONCE)))
    return false;
  return true;
}

// Call this after a page's selection changed. The first unselected sibling settles the result.
// Selecting the job also gives it the focus, while deselecting leaves the focus state as it is.
void COrleskViewBase::SyncJobSelection(HTREEITEM page) {
  CMultiTree* t = GetTreeCtrl();
  if (!t || !page) return;
  const HTREEITEM job = t->GetParentItem(page);
  if (!job || job == GetRootItem()) return;
  bool all = true;
  for (auto c = reinterpret_cast<HTREEITEM>(
           SendMessageW(t->Hwnd(), TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(job)));
       c; c = reinterpret_cast<HTREEITEM>(SendMessageW(t->Hwnd(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
    if (!(t->GetItemState(c, TVIS_SELECTED) & TVIS_SELECTED)) {
      all = false;
      break;
    }
  if (all)
    t->SetItemState(job, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  else
    t->SetItemState(job, 0, TVIS_SELECTED);
}

bool COrleskViewBase::IsJobSelection() {
  const int kind = GetSelectionKind();
  return kind >= 1 && kind <= 3;
}

bool COrleskViewBase::CanUseDuplexChoice() {
  const int kind = GetSelectionKind();
  return app_.duplexCapable && IsLayoutView() && kind >= 1 && kind <= 6;
}

bool COrleskViewBase::CanAddBlankPage() {
  CMultiTree* t = GetTreeCtrl();
  CCombinedJob* job = document_ ? document_->GetCombinedJob() : nullptr;
  if (!t || !job) return false;
  const HTREEITEM root = GetRootItem();
  // Root plus one page would also be kind 4, but AddBlankPage counts two selected items and
  // refuses with -12.
  if (root && (t->GetItemState(root, TVIS_SELECTED) & TVIS_SELECTED)) return false;
  return GetSelectionKind() == 4 && job->GetPageCount() < kMostPages;
}

// Returns -1 without tree or job or at kMostPages, -12 for several selected items, otherwise the
// document's result. 0 also comes back when nothing was inserted because nothing or just the root
// was chosen, so it does not prove a new page.
int COrleskViewBase::AddBlankPage(bool landscape) {
  CMultiTree* t = GetTreeCtrl();
  CCombinedJob* job = document_ ? document_->GetCombinedJob() : nullptr;
  if (!t || !job || job->GetPageCount() >= kMostPages) return -1;
  const int n = t->GetSelectedCount();
  if (n == 0) return 0;
  if (n > 1) return -12;
  const HTREEITEM item = t->GetCaret();
  if (!item || item == GetRootItem()) return 0;
  // Read before the insertion, since the item may be gone once its job has been separated.
  const bool focused = (t->GetItemState(item, TVIS_FOCUSED) & TVIS_FOCUSED) != 0;
  const bool topLevel = IsTopLevelItem(item);
  const HTREEITEM parent = topLevel ? nullptr : t->GetParentItem(item);
  // A landscape page at the top level gives 0x90000, a portrait page in a job 0x60000.
  const uint32_t flags = (topLevel ? kBlankTopLevel : kBlankInJob) | (landscape ? kBlankLandscape : kBlankPortrait);
  HTREEITEM handed = item;
  const int r = document_->InsertBlankPage(parent, &handed, t, flags);
  // A blank page that failed after the document separated the job: the
  // job's item goes all the same, its pages' new items stand in its place.
  const bool separated = !topLevel && parent && !job->FindNode(uint64_t(reinterpret_cast<uintptr_t>(parent)));
  if (r != 0) {
    if (separated) SendMessageW(t->Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(parent));
    return r;
  }
  if (!topLevel && parent) {
    // The document separated the job into single pages: its item goes, and
    // only the item handed back is selected.
    SendMessageW(t->Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(parent));
    for (HTREEITEM i = GetRootItem(); i; i = t->GetNextVisible(i)) {
      if (i == handed)
        t->SetItemState(i, TVIS_SELECTED | (focused ? TVIS_FOCUSED : 0), TVIS_SELECTED | (focused ? TVIS_FOCUSED : 0));
      else if (t->GetItemState(i, TVIS_SELECTED) & TVIS_SELECTED)
        t->SetItemState(i, 0, TVIS_SELECTED);
    }
  }
  return 0;
}

// ---- Commands --------------------------------------------------------------

bool COrleskViewBase::OnUpdateCommand(UINT id, CommandState* state) {
  if (!state) return false;
  // Evaluated on demand, so the tree is walked only for the ids that depend on the selection.
  const auto kind = [&] { return GetSelectionKind(); };
  if (In(id, {32773, 32789})) {
    state->enabled = kind() != 0;
  } else if (In(id, {32775, 32776, 32777, 32778, 32790, 32791, 32792, 32793})) {
    state->enabled = CanMoveSelection();
  } else if (In(id, {32780, 32781, 32802, 32806})) {
    state->enabled = IsLayoutView() && kind() != 0;
  } else if (In(id, {32779, 32794})) {
    state->enabled = IsJobSelection();
  } else if (In(id, {32774, 32796, 32797, 32795})) {
    state->enabled = CanAddBlankPage();
  } else if (id == 32782) {
    state->enabled = CanUseDuplexChoice();
  } else if (In(id, {32783, 32784})) {
    const int k = kind();
    state->enabled = IsLayoutView() && k >= 1 && k <= 6;
  } else if (In(id, {32809, 32810})) {
    CCombinedJob* job = document_ ? document_->GetCombinedJob() : nullptr;
    state->enabled = job != nullptr;
    // The two commands act as a pair for the values 0 and 2; with any other value neither is
    // checked.
    state->checked = job && job->GetFourPageOrderValue() == (id == 32809 ? 0u : 2u);
  } else {
    return false;
  }
  return true;
}

bool COrleskViewBase::OnCommand(UINT id) {
  if (id != 32809 && id != 32810) return false;
  CCombinedJob* job = document_ ? document_->GetCombinedJob() : nullptr;
  // Without a job the command still counts as handled.
  if (!job) return true;
  const uint32_t order = id == 32809 ? 0 : 2;
  // Must be read before SetFourPageOrder; choosing the order already in force then does not mark
  // the job modified.
  const uint32_t before = job->GetFourPageOrderValue();
  const bool changed = job->SetFourPageOrder(order);
  if (changed && IsLayoutView() && hwnd_)
    if (HWND list = GetDlgItem(hwnd_, kLayoutList)) InvalidateRect(list, nullptr, TRUE);
  if (before != order) job->SetModified(true);
  return true;
}

void COrleskViewBase::RelabelMenu(HMENU menu) {
  const int n = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < n; ++i) {
    // Pop-ups are tested first because GetMenuItemID gives -1 for them. A null menu or a failed
    // count ends in no iterations.
    if (HMENU sub = GetSubMenu(menu, i)) {
      SetMenuItemText(menu, i, 10094, app_.ui);
      RelabelMenu(sub);
    } else if (const UINT id = GetMenuItemID(menu, i); id != 0 && id != UINT(-1)) {
      SetMenuItemText(menu, i, id, app_.ui);
    }
  }
}

bool COrleskViewBase::OnToolTipText(NMHDR* nm) {
  if (!IsToolTipTextRequest(nm)) return false;
  // No toolbar is passed, so the id display always takes the form with DialogID and CtrlID here.
  if (app_.idDisplay)
    FillToolTipIds(nm, nullptr, GetViewTemplateId());
  else
    FillToolTipText(app_.ui, nm);
  return true;
}

void COrleskViewBase::OnRButtonDblClk(UINT flags, POINT pt) {
  if (!app_.idDisplay || !hwnd_) return;
  ShowChildIds(hwnd_, GetViewTemplateId(), flags, pt);
}

HIMAGELIST COrleskViewBase::StartTreeDrag(CMultiTree& tree, const NMTREEVIEWW& nm, int hotSpot) {
  POINT hot{};
  // Without an image nothing is started and the mouse is not captured.
  HIMAGELIST image = tree.Hwnd() ? tree.CreateDragImageList(&hot) : nullptr;
  if (!image) return nullptr;
  ImageList_BeginDrag(image, 0, hotSpot, hotSpot);
  POINT at = nm.ptDrag;
  // The notification's point is in the tree's client coordinates, but ImageList_DragEnter with a
  // null window expects screen coordinates.
  ClientToScreen(nm.hdr.hwndFrom, &at);
  ImageList_DragEnter(nullptr, at.x, at.y);
  // From here on the form receives the mouse messages instead of the tree. Ending the drag and
  // releasing the capture are left to the caller.
  SetCapture(Hwnd());
  return image;
}

}  // namespace zv::arr
