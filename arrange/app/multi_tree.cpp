/*
 * Turns a standard tree-view control into one with many selected items by replacing its window
 * procedure and deciding itself what mouse presses do to the selection. A message reaches its
 * object through a locked list of window and object pairs. A press goes to the control's own
 * procedure, to the click-or-drag loop or to the rubber-band loop, and both loops pump messages
 * until the mouse is released or the capture is lost. Selection changes run through SetItemState,
 * which asks and tells the parent and keeps the control's single caret from disturbing the other
 * selected items. The tree must be attached before any other method is of use.
 */
#include "arrange/app/multi_tree.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/window/controls.h"
#include "platform/window/scroll.h"
#include "platform/window/timer.h"

namespace zv::arr {

namespace {

// The trees that took over their control's messages, by window: a few at a
// time (one per view), looked up on every message of the control, which a
// window property's look-up by name made a cost of its own.
std::mutex g_treesLock;
std::vector<std::pair<HWND, CMultiTree*>> g_trees;

// The lock covers the list alone and is released on return, so no message is sent while it is
// held.
void Register(HWND h, CMultiTree* self) {
  std::lock_guard<std::mutex> lock(g_treesLock);
  g_trees.emplace_back(h, self);
}

// Erases by the pair, so an entry of another object for the same window stays. Erasing a pair that
// is already gone does nothing.
void Unregister(HWND h, CMultiTree* self) {
  std::lock_guard<std::mutex> lock(g_treesLock);
  std::erase(g_trees, std::pair{h, self});
}

// The latest to take over the control, as a property set again would be.
CMultiTree* Registered(HWND h) {
  std::lock_guard<std::mutex> lock(g_treesLock);
  // Walks from the back because Register appends, so the newest entry for a window wins.
  for (auto t = g_trees.rbegin(); t != g_trees.rend(); ++t)
    if (t->first == h) return t->second;
  return nullptr;
}

constexpr UINT kShift = 0x4, kCtrl = 0x8;  // MK_SHIFT, MK_CONTROL
constexpr COLORREF kMaskGreen = RGB(0, 255, 0);

// The casts to short keep the sign: with the mouse captured, a point left of or above the client
// area arrives as, say, 0xFFFB and must be read as -5, not 65531. The rubber band scrolls on such
// negative values.
POINT PointOf(LPARAM lParam) { return POINT{LONG(short(LOWORD(lParam))), LONG(short(HIWORD(lParam)))}; }

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Overlap must be strict on both axes, so rectangles that only share an edge do not touch. A band
// of no width touches nothing: at x = 10 against a row from 0 to 200 the test is 10 < 10.
bool Touch(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

// Gives the control its former procedure back while the window still exists, since it would
// otherwise keep calling into a class whose object is gone. After WM_NCDESTROY tree_ is null and
// both steps are skipped.
CMultiTree::~CMultiTree() {
  if (tree_ && IsWindow(tree_)) SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base_));
  if (tree_) Unregister(tree_, this);
}

// An object takes one control at a time and refuses a second while it holds the first.
bool CMultiTree::Attach(HWND tree) {
  if (tree_ || !tree || !IsWindow(tree)) return false;
  tree_ = tree;
  // Registered before the procedure is replaced, so the first message that arrives through Proc
  // already finds its object.
  Register(tree, this);
  base_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMultiTree::Proc)));
  return base_ != nullptr;
}

LRESULT CMultiTree::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  CMultiTree* self = Registered(h);
  if (!self) return DefWindowProcW(h, msg, wParam, lParam);
  return self->OnMessage(msg, wParam, lParam);
}

LRESULT CMultiTree::Base(UINT msg, WPARAM wParam, LPARAM lParam) {
  return base_ ? CallWindowProcW(base_, tree_, msg, wParam, lParam) : DefWindowProcW(tree_, msg, wParam, lParam);
}

LRESULT CMultiTree::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The press is not passed on here, because the control's own handling would reduce the
    // selection to one item. OnButtonDown hands it over for the parts the control should handle
    // itself.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      OnButtonDown(msg == WM_LBUTTONDOWN, UINT(wParam), PointOf(lParam));
      return 0;
    case WM_KEYDOWN: {
      // The keyboard moves neither the caret nor the selection; the parent
      // is told the key.
      NMTVKEYDOWN nm{};
      nm.hdr = NMHDR{tree_, UINT_PTR(GetDlgCtrlID(tree_)), TVN_KEYDOWN};
      nm.wVKey = WORD(wParam);
      nm.flags = UINT(lParam);
      if (HWND parent = GetParent(tree_))
        SendMessageW(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(tree_)), reinterpret_cast<LPARAM>(&nm));
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const LRESULT r = Base(msg, wParam, lParam);
      // The control is repainted as a whole, since the look of selected rows depends on the focus
      // and more rows than the caret's may be selected.
      InvalidateRect(tree_, nullptr, FALSE);
      return r;
    }
    // The control's own notification, sent back to it by the parent. Only the expanding notice is
    // used here; other codes go on to the control's procedure.
    case OCM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
      if (nm && nm->hdr.code == TVN_ITEMEXPANDINGW) {
        OnItemExpanding(*nm);
        return 0;  // the collapse is always allowed
      }
      break;
    }
    case WM_NCDESTROY: {
      // The former procedure runs first because Base needs tree_. Clearing tree_ afterwards keeps
      // the destructor from using the handle of a destroyed window.
      const LRESULT r = Base(msg, wParam, lParam);
      Unregister(tree_, this);
      tree_ = nullptr;
      return r;
    }
  }
  return Base(msg, wParam, lParam);
}

// ---- States ---------------------------------------------------------------

HTREEITEM CMultiTree::GetCaret() const {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
}
HTREEITEM CMultiTree::GetRootItem() const {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}
HTREEITEM CMultiTree::GetParentItem(HTREEITEM item) const {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM CMultiTree::GetNextVisible(HTREEITEM item) const {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
}

UINT CMultiTree::GetItemState(HTREEITEM item, UINT mask) const {
  UINT state = UINT(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), LPARAM(mask)));
  // The focus bit is worked out from the caret rather than read from the control's item state, so
  // it holds for at most one item.
  if ((mask & TVIS_FOCUSED) && item && item == GetCaret()) state |= TVIS_FOCUSED;
  return state;
}

// Writes the state bit with a plain item update, which leaves the caret and the other items alone.
// This is what lets several items be selected in a control that selects one by itself. The parent
// is not asked here; SetItemState does that around the call where it is due.
void CMultiTree::SetSelectedDirectly(HTREEITEM item, bool selected) {
  TVITEMW it{};
  it.mask = TVIF_STATE | TVIF_HANDLE;
  it.hItem = item;
  it.state = selected ? TVIS_SELECTED : 0;
  it.stateMask = TVIS_SELECTED;
  SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// Fills the record with the item's current data and full state, so the state shows the item before
// the change when asking and after it when telling. True means that the parent gave a non-zero
// answer; without a parent the result is false and nothing is refused.
bool CMultiTree::NotifySelection(UINT code, HTREEITEM item, bool selecting) {
  NMTREEVIEWW nm{};
  nm.hdr = NMHDR{tree_, UINT_PTR(GetDlgCtrlID(tree_)), code};
  nm.action = 0;
  TVITEMW& part = selecting ? nm.itemNew : nm.itemOld;
  part.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  part.hItem = item;
  TVITEMW read{};
  read.mask = TVIF_PARAM | TVIF_STATE;
  read.hItem = item;
  read.stateMask = 0xFFFF;
  SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
  part.lParam = read.lParam;
  part.state = read.state;
  HWND parent = GetParent(tree_);
  return parent && SendMessageW(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(tree_)), reinterpret_cast<LPARAM>(&nm)) != 0;
}

// Handles the caret first, then the selection, then other state bits, and takes each handled bit
// out of the mask. Example: A is caret and selected, B is neither, and B gets only the focus bit.
// A is put back as selected after losing the caret, B becomes caret and is selected by the
// control, and the selection part then deselects B. The result is A selected with the caret on B.
bool CMultiTree::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  if (!item) return false;
  const HTREEITEM caret = GetCaret();
  // Read before the caret moves, because moving it changes the item's selection and the old value
  // decides what has to be restored.
  const bool wasSelected = Selected(item);
  if (mask & TVIS_FOCUSED) {
    if (state & TVIS_FOCUSED) {
      const bool caretSelected = caret && Selected(caret);
      if (item != caret && caretSelected) {
        // The control would deselect the caret item when the caret leaves it.
        SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, 0);
        SetSelectedDirectly(caret, true);
        InvalidateRect(tree_, nullptr, FALSE);
      }
      // A failed move ends the call before the selection part, so no selection change is announced
      // by this class.
      if (!SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))) return false;
      // The control selected the item with the caret.
      if (!(mask & TVIS_SELECTED)) {
        if (!wasSelected) {
          // Undone through the selection part below, as a deselection.
          mask |= TVIS_SELECTED;
          state &= ~TVIS_SELECTED;
        }
      } else if ((state & TVIS_SELECTED) && (item != caret || caretSelected)) {
        mask &= ~TVIS_SELECTED;
      }
    } else if (item == caret) {
      SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, 0);
      // Taking the caret away also deselects the item. It is selected again directly when the
      // caller left the selection out of the mask or wanted it set; in the latter case an item
      // that was selected before needs no notification.
      const bool keep = !(mask & TVIS_SELECTED) || (state & TVIS_SELECTED);
      if (keep && wasSelected) SetSelectedDirectly(item, true);
      if ((mask & TVIS_SELECTED) && (state & TVIS_SELECTED) && wasSelected) mask &= ~TVIS_SELECTED;
    }
    mask &= ~TVIS_FOCUSED;
    state &= ~TVIS_FOCUSED;
  }
  if (mask & TVIS_SELECTED) {
    const bool select = (state & TVIS_SELECTED) != 0;
    // A refusal leaves the item's selection as it is, but a caret move made above is not taken
    // back.
    if (NotifySelection(TVN_SELCHANGINGW, item, select)) return false;
    SetSelectedDirectly(item, select);
    NotifySelection(TVN_SELCHANGEDW, item, select);
    mask &= ~TVIS_SELECTED;
  }
  // Bits other than focus and selection, if the caller gave any, are written together without
  // asking the parent.
  if (mask) {
    TVITEMW it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.hItem = item;
    it.state = state;
    it.stateMask = mask;
    SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  return true;
}

// ---- Selections -----------------------------------------------------------

void CMultiTree::SelectAll(bool select) { SelectAllExcept(select, nullptr); }

// Items already in the wanted state are skipped, so the parent hears only of real changes. The
// walk covers visible order, the root included, and goes on after an item whose change was
// refused.
void CMultiTree::SelectAllExcept(bool select, HTREEITEM except) {
  for (HTREEITEM i = GetRootItem(); i; i = GetNextVisible(i))
    if (i != except && Selected(i) != select) SetItemState(i, select ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

// The two ends may come in either order, as the first one met starts the range and the other ends
// it. With rows A to E and the ends D and B, the range opens at B, end becomes D, and B, C and D
// are selected. Equal ends give a range of one item. If one end is not in the visible walk, the
// range runs to the last row.
void CMultiTree::SelectRange(HTREEITEM first, HTREEITEM second, bool deselectOthers) {
  enum { Before, Inside, After } where = Before;
  HTREEITEM end = nullptr;
  for (HTREEITEM i = GetRootItem(); i; i = GetNextVisible(i)) {
    if (where == Before && (i == first || i == second)) {
      where = Inside;
      end = i == first ? second : first;
    }
    if (where == Inside) {
      if (!Selected(i)) SetItemState(i, TVIS_SELECTED, TVIS_SELECTED);
      if (i == end) where = After;
      continue;
    }
    if (deselectOthers && Selected(i)) SetItemState(i, 0, TVIS_SELECTED);
  }
}

// Goes through direct children whether or not the parent is expanded, and with intoExpanded down
// into each expanded child as well. The caret is read before the changes, since they are compared
// with where it stood at the start.
bool CMultiTree::SelectChildren(HTREEITEM parent, bool select, bool intoExpanded) {
  bool caretAmong = false;
  const HTREEITEM caret = GetCaret();
  for (HTREEITEM c = reinterpret_cast<HTREEITEM>(
           SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
       c; c = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c)))) {
    if (Selected(c) != select) {
      SetItemState(c, select ? TVIS_SELECTED : 0, TVIS_SELECTED);
      if (c == caret) caretAmong = true;
    }
    if (intoExpanded && (GetItemState(c, TVIS_EXPANDED) & TVIS_EXPANDED) && SelectChildren(c, select, true))
      caretAmong = true;
  }
  return caretAmong;
}

// The root's selection follows from the others: it is selected when every other visible item is
// wanted, which also holds when there are no others. The root's own presence in the list is not
// looked at, and listed items outside the visible walk have no effect.
void CMultiTree::SelectItems(const std::vector<HTREEITEM>& items) {
  const HTREEITEM root = GetRootItem();
  if (!root) return;
  bool all = true;
  for (HTREEITEM i = GetNextVisible(root); i; i = GetNextVisible(i)) {
    const bool want = std::find(items.begin(), items.end(), i) != items.end();
    if (!want) all = false;
    if (Selected(i) != want) SetItemState(i, want ? TVIS_SELECTED : 0, TVIS_SELECTED);
  }
  if (Selected(root) != all) SetItemState(root, all ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

HTREEITEM CMultiTree::GetFirstSelectedItem() const {
  for (HTREEITEM i = GetRootItem(); i; i = GetNextVisible(i))
    if (Selected(i)) return i;
  return nullptr;
}

HTREEITEM CMultiTree::GetLastSelectedItem() const {
  HTREEITEM last = nullptr;
  for (HTREEITEM i = GetRootItem(); i; i = GetNextVisible(i))
    if (Selected(i)) last = i;
  return last;
}

// Searches on past unselected items, whereas GetNextIfSelected looks only at the direct neighbour.
HTREEITEM CMultiTree::GetNextSelectedItem(HTREEITEM item) const {
  for (HTREEITEM i = item ? GetNextVisible(item) : nullptr; i; i = GetNextVisible(i))
    if (Selected(i)) return i;
  return nullptr;
}

HTREEITEM CMultiTree::GetPrevIfSelected(HTREEITEM item) const {
  auto prev = reinterpret_cast<HTREEITEM>(
      SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_PREVIOUSVISIBLE, reinterpret_cast<LPARAM>(item)));
  return prev && Selected(prev) ? prev : nullptr;
}

HTREEITEM CMultiTree::GetNextIfSelected(HTREEITEM item) const {
  HTREEITEM next = item ? GetNextVisible(item) : nullptr;
  return next && Selected(next) ? next : nullptr;
}

// The list is emptied first and filled in visible order, from top to bottom.
void CMultiTree::GetSelectedItems(std::vector<HTREEITEM>* items) const {
  if (!items) return;
  items->clear();
  for (HTREEITEM i = GetRootItem(); i; i = GetNextVisible(i))
    if (Selected(i)) items->push_back(i);
}

int CMultiTree::GetSelectedCount() const {
  int n = 0;
  for (HTREEITEM i = GetRootItem(); i; i = GetNextVisible(i)) n += Selected(i) ? 1 : 0;
  return n;
}

// False for an empty tree, but true for a tree whose root is the only visible item, since nothing
// is left to be unselected.
bool CMultiTree::AllButRootSelected() const {
  const HTREEITEM root = GetRootItem();
  if (!root) return false;
  for (HTREEITEM i = GetNextVisible(root); i; i = GetNextVisible(i))
    if (!Selected(i)) return false;
  return true;
}

// Told apart by having a child: an item below the root without children counts as a page.
bool CMultiTree::IsJobItem(HTREEITEM item) const {
  return item && item != GetRootItem() &&
         SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0;
}

bool CMultiTree::IsPageItem(HTREEITEM item) const {
  TVITEMW it{};
  it.mask = TVIF_HANDLE;
  it.hItem = item;
  // Asking for the handle alone reads no data; the answer serves to show that the control accepts
  // the item. The null and root tests come first, so the control is not asked about those.
  return item && item != GetRootItem() && SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) &&
         SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) == 0;
}

// Anything but a page is refused and the former anchor stays.
bool CMultiTree::SetAnchorPage(HTREEITEM item) {
  if (!IsPageItem(item)) return false;
  anchor_ = item;
  return true;
}

void CMultiTree::ScrollToTop(HTREEITEM item) {
  if (item == reinterpret_cast<HTREEITEM>(intptr_t(-1))) return;
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(item));
}

// ---- Mouse ----------------------------------------------------------------

void CMultiTree::OnButtonDown(bool left, UINT flags, POINT pt) {
  TVHITTESTINFO hit{pt, 0, nullptr};
  SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  const DWORD style = DWORD(GetWindowLongPtrW(tree_, GWL_STYLE));
  // Expand buttons, and check boxes for the left button, are left to the control. The point is
  // packed again into the form the message had.
  if ((hit.flags & TVHT_ONITEMBUTTON) || (left && (style & TVS_CHECKBOXES) && (hit.flags & TVHT_ONITEMSTATEICON))) {
    Base(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, flags, MAKELPARAM(WORD(pt.x), WORD(pt.y)));
    return;
  }
  if (hit.hItem && (hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))) {
    OnButtonDownSelect(left, hit.hItem, flags);
    TrackClickOrDrag(hit.hItem, left, flags, pt);
    return;
  }
  // Reached for all places other than an icon or label, so a band can also start in a row beside
  // its label.
  RubberBandSelect(left, flags, pt);
}

// Does the part of the selection that must show while the button is down. What could spoil a drag,
// toggling with Ctrl or dropping the other selected items, waits for the release in
// TrackClickOrDrag.
void CMultiTree::OnButtonDownSelect(bool left, HTREEITEM item, UINT flags) {
  const bool shift = flags & kShift, ctrl = flags & kCtrl;
  // A right press with Shift changes nothing and with Ctrl alone only sets the anchor. A plain
  // right press goes on like a plain left one.
  if (!left) {
    if (ctrl && !shift) {
      anchor_ = item;
      return;
    }
    if (shift) return;
  }
  if (!shift && !ctrl) {
    // Pressing an item that is already selected keeps the others, so that the whole selection can
    // be dragged.
    if (!Selected(item)) SelectAllExcept(false, item);
    SetItemState(item, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
    anchor_ = nullptr;
  } else if (!shift) {
    anchor_ = nullptr;
  } else {
    // The anchor stays after the click, so further Shift-clicks pivot on the same item. With the
    // caret on row 2 and no anchor, a Shift-click on row 5 selects 2 to 5, and one on row 3
    // afterwards leaves 2 and 3. Ctrl held as well keeps the items outside the range.
    if (!anchor_) anchor_ = GetCaret();
    if (anchor_) SelectRange(anchor_, item, !ctrl);
    SetItemState(item, TVIS_FOCUSED, TVIS_FOCUSED);
  }
}

void CMultiTree::NotifyCode(UINT code, HTREEITEM item) {
  NMTREEVIEWW nm{};
  nm.hdr = NMHDR{tree_, UINT_PTR(GetDlgCtrlID(tree_)), code};
  nm.itemNew.mask = TVIF_HANDLE;
  nm.itemNew.hItem = item;
  if (HWND parent = GetParent(tree_))
    SendMessageW(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(tree_)), reinterpret_cast<LPARAM>(&nm));
}

void CMultiTree::NotifyDrag(bool left, HTREEITEM item, POINT pt) {
  NMTREEVIEWW nm{};
  nm.hdr = NMHDR{tree_, UINT_PTR(GetDlgCtrlID(tree_)), left ? TVN_BEGINDRAGW : TVN_BEGINRDRAGW};
  nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  nm.itemNew.hItem = item;
  TVITEMW read{};
  read.mask = TVIF_PARAM | TVIF_STATE;
  read.hItem = item;
  read.stateMask = 0xFFFF;
  SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
  nm.itemNew.lParam = read.lParam;
  nm.itemNew.state = read.state;
  // The point of the press, as TrackClickOrDrag passes it, not where the mouse was when the drag
  // was recognized.
  nm.ptDrag = pt;
  if (HWND parent = GetParent(tree_))
    SendMessageW(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(tree_)), reinterpret_cast<LPARAM>(&nm));
}

// Runs its own message loop after the press until the mouse moves far enough, a button is released
// or the capture goes elsewhere. In the last case the outcome stays None and nothing more is done.
void CMultiTree::TrackClickOrDrag(HTREEITEM item, bool left, UINT flags, POINT pt) {
  HWND self = tree_;
  SetCapture(self);
  enum { None, Click, Drag } outcome = None;
  const int dx = GetSystemMetrics(SM_CXDRAG), dy = GetSystemMetrics(SM_CYDRAG);
  MSG m{};
  while (outcome == None && GetCapture() == self) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // The quit message was taken out of the queue here, so it is posted again for the outer loop
      // to end on.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.hwnd == self && m.message == WM_MOUSEMOVE) {
      const POINT p = PointOf(m.lParam);
      // The distance must be exceeded on one axis: with a system value of 4, a move of 4 pixels is
      // still a click and one of 5 a drag.
      if (std::abs(p.x - pt.x) > dx || std::abs(p.y - pt.y) > dy) outcome = Drag;
    } else if (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP) {
      outcome = Click;
    } else {
      DispatchMessageW(&m);
    }
  }
  // The messages dispatched in the loop may have destroyed the window.
  if (!IsWindow(self)) return;
  if (GetCapture() == self) ReleaseCapture();
  if (outcome == Click) {
    // A right click and a Shift-click keep the selection made at the press. Otherwise Ctrl toggles
    // the item, and a plain click now drops the other items that the press had kept for a possible
    // drag.
    if (left && !(flags & kShift)) {
      if (flags & kCtrl) {
        SetItemState(item, Selected(item) ? 0 : TVIS_SELECTED, TVIS_SELECTED);
      } else {
        SelectAllExcept(false, item);
        if (!Selected(item)) SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
      }
      SetItemState(item, TVIS_FOCUSED, TVIS_FOCUSED);
    }
    SetFocus(self);
    NotifyCode(left ? NM_CLICK : NM_RCLICK, item);
  } else if (outcome == Drag) {
    // After a press with Ctrl the item may not be selected yet; a dragged item has to be part of
    // the selection.
    SetItemState(item, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
    if (!(GetWindowLongPtrW(self, GWL_STYLE) & TVS_DISABLEDRAGDROP)) NotifyDrag(left, item, pt);
  }
}

// Inverts a one-pixel frame, so a second call with the same rectangle removes it. The size tests
// keep each pixel from being inverted twice, which would cancel it: at height 1 the top and bottom
// edges are the same row. A frame of 5 by 3 inverts 5 + 5 + 1 + 1 = 12 pixels.
void CMultiTree::InvertBand(const RECT& r) {
  if (Empty(r)) return;
  HDC dc = GetDC(tree_);
  if (!dc) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  BitBlt(dc, r.left, r.top, w, 1, nullptr, 0, 0, DSTINVERT);
  if (h > 1) BitBlt(dc, r.left, r.bottom - 1, w, 1, nullptr, 0, 0, DSTINVERT);
  if (h > 2) {
    BitBlt(dc, r.left, r.top + 1, 1, h - 2, nullptr, 0, 0, DSTINVERT);
    if (w > 1) BitBlt(dc, r.right - 1, r.top + 1, 1, h - 2, nullptr, 0, 0, DSTINVERT);
  }
  ReleaseDC(tree_, dc);
}

// Runs a message loop like TrackClickOrDrag, but changes the selection while the mouse moves. With
// Shift or Ctrl the selection at the start is remembered and combined with the band; without them
// it is cleared once the band starts.
void CMultiTree::RubberBandSelect(bool left, UINT flags, POINT pt) {
  HWND self = tree_;
  const bool keep = flags & (kShift | kCtrl);
  SetFocus(self);
  SetCapture(self);
  std::vector<HTREEITEM> remembered;
  if (keep) GetSelectedItems(&remembered);
  SetTimer(self, kRubberBandTimer, kRubberBandMs, nullptr);
  int rowH = 0;
  if (HTREEITEM root = GetRootItem()) {
    RECT r{};
    if (TreeView_GetItemRect(self, root, &r, FALSE)) rowH = r.bottom - r.top;
  }
  // The fixed corner in content coordinates.
  const int fixedX = pt.x + GetScrollPos(self, SB_HORZ);
  // The vertical scroll position counts rows and is turned into pixels by the row height, while
  // the horizontal one is in pixels. A press at y = 30 with 2 rows scrolled and rows of 16 gives
  // 62; with 5 rows scrolled the corner is then at 62 - 80 = -18 in the client area.
  const int fixedY = pt.y + GetScrollPos(self, SB_VERT) * rowH;
  const int dx = GetSystemMetrics(SM_CXDRAG), dy = GetSystemMetrics(SM_CYDRAG);
  bool started = false;
  band_ = RECT{};
  auto move = [&](POINT p) {
    if (!started) {
      if (std::abs(p.x - pt.x) <= dx && std::abs(p.y - pt.y) <= dy) return;
      started = true;
      if (!keep) SelectAll(false);
      // Pending painting is done before the first frame is inverted, as later painting over it
      // would leave traces when it is inverted again.
      UpdateWindow(self);
    }
    // The old frame is removed before scrolling, which would move its pixels away from band_.
    InvertBand(band_);
    RECT client{};
    GetClientRect(self, &client);
    if (p.y < 0) SendMessageW(self, WM_VSCROLL, SB_LINEUP, 0);
    if (p.y >= client.bottom) SendMessageW(self, WM_VSCROLL, SB_LINEDOWN, 0);
    if (p.x < 0) SendMessageW(self, WM_HSCROLL, SB_LINELEFT, 0);
    if (p.x >= client.right) SendMessageW(self, WM_HSCROLL, SB_LINERIGHT, 0);
    const LONG cx = fixedX - GetScrollPos(self, SB_HORZ), cy = fixedY - GetScrollPos(self, SB_VERT) * rowH;
    const RECT band{std::min(cx, p.x), std::min(cy, p.y), std::max(cx, p.x), std::max(cy, p.y)};
    UpdateRubberBand(band, flags, &remembered);
    band_ = band;
    InvertBand(band_);
  };
  MSG m{};
  bool ended = false, quit = false;
  while (!ended && GetCapture() == self) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      quit = true;
      break;
    }
    switch (m.message) {
      case WM_KEYDOWN:
        if (m.wParam == VK_ESCAPE) {
          // Escape gives up the whole selection, the remembered items included, rather than
          // restoring it.
          SelectAll(false);
          ended = true;
        } else {
          DispatchMessageW(&m);
        }
        break;
      case WM_TIMER: {
        POINT c{};
        GetCursorPos(&c);
        ScreenToClient(self, &c);
        RECT client{};
        GetClientRect(self, &client);
        // With the cursor outside, no mouse move need arrive, so each timer message repeats the
        // step and scrolls one more line. Inside the control the timer does nothing to the band.
        if (m.hwnd == self && (c.x < 0 || c.y < 0 || c.x >= client.right || c.y >= client.bottom))
          move(c);
        else
          DispatchMessageW(&m);
        break;
      }
      case WM_MOUSEMOVE:
        if (m.hwnd == self) move(PointOf(m.lParam));
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        ended = true;
        break;
      default:
        DispatchMessageW(&m);
    }
  }
  if (!IsWindow(self)) return;
  KillTimer(self, kRubberBandTimer);
  if (GetCapture() == self) ReleaseCapture();
  if (started) InvertBand(band_);
  band_ = RECT{};
  // A click on empty space without Shift or Ctrl clears the selection; with either key it is kept.
  if (!started && !keep) SelectAll(false);
  NotifyCode(left ? NM_CLICK : NM_RCLICK, nullptr);
  // The message that ended the loop was held back and is dispatched only now, after the capture is
  // released and the parent is told. A quit message is posted again instead, and after a lost
  // capture there is nothing to pass on.
  if (quit)
    PostQuitMessage(int(m.wParam));
  else if (ended)
    DispatchMessageW(&m);
}

// Works out each row anew from the band and the remembered items, so shrinking the band undoes
// what growing it did. Example with Ctrl: B is remembered and the band covers B and C, so B is
// deselected and C selected; when the band leaves both, B is selected again and C is not.
void CMultiTree::UpdateRubberBand(const RECT& band, UINT flags, std::vector<HTREEITEM>* remembered) {
  for (HTREEITEM i = GetRootItem(); i; i = GetNextVisible(i)) {
    RECT row{};
    if (!TreeView_GetItemRect(tree_, i, &row, FALSE)) continue;
    auto pos = std::find(remembered->begin(), remembered->end(), i);
    const bool known = pos != remembered->end();
    const bool selected = Selected(i);
    if (Touch(row, band)) {
      if (!selected && !known)
        SetItemState(i, TVIS_SELECTED, TVIS_SELECTED);
      else if ((flags & kCtrl) && known) {
        if (selected) SetItemState(i, 0, TVIS_SELECTED);
      } else if ((flags & kShift) && known)
        remembered->erase(pos);
    } else if (known) {
      if (!selected) SetItemState(i, TVIS_SELECTED, TVIS_SELECTED);
    } else if (selected) {
      SetItemState(i, 0, TVIS_SELECTED);
    }
  }
  // Paints the changed rows at once, because the caller inverts the new frame on top of them next.
  UpdateWindow(tree_);
}

void CMultiTree::OnItemExpanding(const NMTREEVIEWW& nm) {
  const UINT action = nm.action;
  // The low two bits are 1 for a collapse, 2 for an expansion and 3 for a toggle, so only
  // collapses pass, with or without the reset flag.
  if ((action & 0x3) != TVE_COLLAPSE && action != TVE_COLLAPSERESET) return;
  const HTREEITEM item = nm.itemNew.hItem;
  // Items about to be hidden are deselected, since the visible walks would no longer find them. If
  // the caret was among them, it is removed: the control would otherwise move it to the collapsing
  // item and thereby select that item.
  if (SelectChildren(item, false, true) && !Selected(item)) SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, 0);
}

// ---- Drag image -----------------------------------------------------------

HIMAGELIST CMultiTree::CreateDragImageList(POINT* hotSpot) const {
  std::vector<HTREEITEM> items;
  GetSelectedItems(&items);
  RECT u{};
  std::vector<RECT> labels;
  for (HTREEITEM i : items) {
    RECT r{};
    if (!TreeView_GetItemRect(tree_, i, &r, TRUE)) r = RECT{};
    // An item without a rectangle still gets an empty entry, so that labels and items keep the
    // same indexes for the drawing loop.
    labels.push_back(r);
    if (Empty(r)) continue;
    u = Empty(u) ? r
                 : RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                        std::max(u.bottom, r.bottom)};
  }
  if (Empty(u)) return nullptr;
  const int w = u.right - u.left, h = u.bottom - u.top;
  HDC screen = GetDC(tree_);
  if (!screen) return nullptr;
  HDC dc = CreateCompatibleDC(screen);
  // Made from the control's context, because a bitmap compatible with a fresh memory context would
  // be monochrome.
  HBITMAP bmp = dc ? CreateCompatibleBitmap(screen, w, h) : nullptr;
  ReleaseDC(tree_, screen);
  if (!bmp) {
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH green = CreateSolidBrush(kMaskGreen);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, green);
  DeleteObject(green);
  for (size_t n = 0; n < items.size(); ++n) {
    if (Empty(labels[n])) continue;
    auto one = reinterpret_cast<HIMAGELIST>(
        SendMessageW(tree_, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(items[n])));
    if (!one) continue;
    int iw = 0, ih = 0;
    // The width is needed to line up the right edges of image and label: with a label ending at
    // 120, an image 60 wide and the union starting at 40, it is drawn at x = 20.
    ImageList_GetIconSize(one, &iw, &ih);
    // The item's image sits left of its label.
    ImageList_Draw(one, 0, dc, labels[n].right - iw - u.left, labels[n].top - u.top, ILD_NORMAL);
    ImageList_Destroy(one);
  }
  // The bitmap has to be out of the context before the context is deleted and before the image
  // list reads it.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Green is the mask colour.
  HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 0);
  if (list && ImageList_AddMasked(list, bmp, kMaskGreen) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  // The image list holds its own copy, so the bitmap is deleted whether or not adding it worked.
  // The list itself passes to the caller.
  DeleteObject(bmp);
  if (list && hotSpot) {
    POINT c{};
    GetCursorPos(&c);
    ScreenToClient(tree_, &c);
    *hotSpot = POINT{c.x - u.left, c.y - u.top};
  }
  return list;
}

}  // namespace zv::arr
