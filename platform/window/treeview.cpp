/*
 * Keeps the items, selection and label editing of each tree view window, answers its TVM_ messages
 * and notifies the parent. A window's state is a Tree in the shared TreeStates table, its items
 * held by key. The helpers of the first half expect the caller to hold the table's lock; the later
 * functions take it in short blocks and let it go before they notify, because a handler may send
 * messages back to the tree. After a notification items are therefore looked up again by key. Hit
 * tests, scrolling, drag images and label editing take their coordinates from Place, which works
 * from the visible order and the scroll positions.
 */
#include "platform/window/treeview.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/ctlstate.h"
#include "platform/window/model.h"
#include "platform/window/scroll.h"

namespace zv::win {
namespace {

// Room for the check box, left of the icon, on trees with TVS_CHECKBOXES.
constexpr int kStateIconWidth = 16;
// Added on both sides of the text: a text 30 pixels wide makes a label of 34.
constexpr int kLabelPad = 2;
// Pixels per horizontal line step; vertical positions count rows, not pixels.
constexpr int kHScrollStep = 8;

// Items refer to each other by key. An item's key stands in its parent's kids, or in the tree's
// roots when parent is 0, and both sides must change together.
struct TreeItem {
  uintptr_t parent = 0;  // 0: a root
  std::vector<uintptr_t> kids;
  std::u16string text;
  // TVIS_ bits. TVIS_EXPANDED decides whether the kids are visible, so whoever changes it must
  // also call DropVisible.
  UINT state = 0;
  int image = 0, selectedImage = 0;
  int children = -1;  // TVIF_CHILDREN as given; -1: by the item's children
  LPARAM param = 0;
  // The item's row in the tree's kept visible order, valid while rowOf
  // equals the tree's visibleMade (the item is then visible).
  int row = -1;
  // Starts equal to the visibleMade of a tree that has made no order yet, so the two may be
  // compared only after a call to Visible.
  uint64_t rowOf = 0;
};

struct Tree {
  std::map<uintptr_t, TreeItem> items;
  std::vector<uintptr_t> roots;
  // Keys of items, 0 for none; Delete clears them when their item goes.
  uintptr_t caret = 0, drop = 0, mark = 0;
  bool markAfter = false;
  // An itemHeight of 0 means that RowHeight derives it from the image list.
  int indent = 19, itemHeight = 0;
  // Set and handed back by TVM_SETIMAGELIST; nothing here destroys them.
  HIMAGELIST normal = nullptr, stateList = nullptr;
  HWND edit = nullptr;
  // The item under the edit control; set and cleared together with edit.
  uintptr_t editing = 0;
  // The visible order, kept from one question to the next: made again at the
  // first question after a change that can alter it (an item inserted or
  // deleted, an item's expanded state changed), which drops it. A walk of
  // the tree row by row is then linear, not quadratic.
  std::vector<uintptr_t> visible;
  bool visibleKept = false;
  uint64_t visibleMade = 0;  // counts the orders made; an item's rowOf names its order
};
using TreeStates = ControlStates<Tree>;

// One counter for all trees, so the handle of a deleted item finds nothing instead of a newer
// item. It starts at 1 because key 0 means no item, or the root level.
std::atomic<uintptr_t> gNextKey{1};

// A handle is the item's key in disguise, not an address: look it up, never dereference it.
HTREEITEM H(uintptr_t k) { return reinterpret_cast<HTREEITEM>(k); }
uintptr_t K(HTREEITEM h) { return reinterpret_cast<uintptr_t>(h); }

// ---- Under the lock -------------------------------------------------------

bool HasChildren(const TreeItem& it) { return it.children >= 0 ? it.children > 0 : !it.kids.empty(); }

// The reference points into the tree, so use it only while the lock is held. An unknown parent key
// makes at() throw.
const std::vector<uintptr_t>& Siblings(const Tree& t, uintptr_t parent) {
  return parent ? t.items.at(parent).kids : t.roots;
}

// Depth first, each item before its kids, entering expanded items only. With roots A and B, and A
// expanded over C and D, the order is A, C, D, B.
void VisibleWalk(const Tree& t, const std::vector<uintptr_t>& level, std::vector<uintptr_t>* out) {
  for (uintptr_t k : level) {
    out->push_back(k);
    const TreeItem& it = t.items.at(k);
    if (it.state & TVIS_EXPANDED) VisibleWalk(t, it.kids, out);
  }
}
// A change that can alter the visible order drops the kept one.
void DropVisible(Tree& t) { t.visibleKept = false; }

// The visible order, made again when dropped; each visible item learns its row.
const std::vector<uintptr_t>& Visible(Tree& t) {
  if (t.visibleKept) return t.visible;
  t.visible.clear();
  VisibleWalk(t, t.roots, &t.visible);
  // The new number outdates the rows of items that are no longer visible without touching them: an
  // item hidden since order 4 keeps rowOf 4 while the tree is at 5.
  ++t.visibleMade;
  for (size_t i = 0; i < t.visible.size(); ++i) {
    TreeItem& it = t.items.at(t.visible[i]);
    it.row = int(i);
    it.rowOf = t.visibleMade;
  }
  t.visibleKept = true;
  return t.visible;
}

// The item's row in the visible order, -1 when it is not visible (inside a
// collapsed item, or no item).
int VisibleRow(Tree& t, uintptr_t k) {
  // Called for its effect: it brings the rows up to date and leaves visibleMade at 1 or more, so
  // an item that was never visible (rowOf 0) cannot match.
  Visible(t);
  auto it = t.items.find(k);
  if (it == t.items.end() || it->second.rowOf != t.visibleMade) return -1;
  return it->second.row;
}

// 0 for a root, 1 for its child. The item must exist.
int Depth(const Tree& t, uintptr_t k) {
  int d = 0;
  for (uintptr_t p = t.items.at(k).parent; p; p = t.items.at(p).parent) ++d;
  return d;
}

// An item is not its own ancestor, so collapsing the caret item itself does not count as hiding
// the caret.
bool IsAncestor(const Tree& t, uintptr_t ancestor, uintptr_t k) {
  for (uintptr_t p = t.items.at(k).parent; p; p = t.items.at(p).parent)
    if (p == ancestor) return true;
  return false;
}

// The item part of a notification. For key 0 or an item already gone, state and param stay 0,
// though the handle is still filled in.
TVITEMW Record(const Tree& t, uintptr_t k) {
  TVITEMW r{};
  r.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  r.hItem = H(k);
  if (k && t.items.count(k)) {
    r.state = t.items.at(k).state;
    r.lParam = t.items.at(k).param;
  }
  return r;
}

// The whole subtree, expanded or not, parents before their descendants; Delete relies on this
// order when it walks the list backwards.
void Collect(const Tree& t, uintptr_t k, std::vector<uintptr_t>* out) {
  out->push_back(k);
  for (uintptr_t c : t.items.at(k).kids) Collect(t, c, out);
}

// Returns 0 without a list or when its size cannot be read, and then leaves *height as the caller
// set it.
int ImageWidth(HIMAGELIST list, int* height = nullptr) {
  int cx = 0, cy = 0;
  if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return 0;
  if (height) *height = cy;
  return cx;
}

// A height set by message wins; otherwise the image height, but at least 16: images 32 high give
// 32, images 12 high give 16. The result is at least 1, so callers may divide by it.
int RowHeight(const Tree& t) {
  if (t.itemHeight > 0) return t.itemHeight;
  int h = 0;
  ImageWidth(t.normal, &h);
  return std::max(16, h);
}

// ---- Without the lock -----------------------------------------------------

// A label's width in the tree's font. Measured on a memory device context:
// the font alone decides it, and the window's own context would make the
// tree's surface (a bitmap of its size, filled) at the first label placed,
// only to measure text (the list view's cell height is read the same way).
int TextWidth(HWND h, const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  // This sends a message to the tree, so the caller must not hold the lock. Without a font of its
  // own the tree is measured in the default GUI font, the one DragImage falls back on too.
  auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  SelectObject(dc, old);
  DeleteDC(dc);
  return s.cx;
}

// A row's zones in client coordinates, scrolling already taken off. From left to right: the indent
// up to buttonLeft, the button up to itemX, the check box up to stateRight, the icon up to
// iconRight, then the label.
struct Geometry {
  int row = -1;  // visible row from the first visible one (may be negative)
  RECT rowRect{}, label{};
  int itemX = 0, buttonLeft = 0, stateRight = 0, iconRight = 0;
  bool button = false;
};

// The item's place; false when it is not in the visible order.
bool Place(HWND h, uintptr_t k, Geometry* g) {
  std::u16string text;
  int depth = 0, rowH = 0, indent = 0, iconW = 0, index = -1;
  bool button = false;
  const DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
  {
    // Everything needed from the tree is copied in one locked block, because the scroll positions
    // have a lock of their own and TextWidth sends a message.
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    index = VisibleRow(t, k);
    if (index < 0) return false;
    const TreeItem& it = t.items.at(k);
    text = it.text;
    depth = Depth(t, k);
    rowH = RowHeight(t);
    indent = t.indent;
    iconW = ImageWidth(t.normal);
    // The count given through TVIF_CHILDREN is enough for a button, even before any child is
    // inserted.
    button = HasChildren(it) && (style & TVS_HASBUTTONS);
  }
  RECT client{};
  GetClientRect(h, &client);
  const int top = GetScrollPos(h, SB_VERT), hscroll = GetScrollPos(h, SB_HORZ);
  g->row = index - top;
  // Row 7 with the view scrolled to 5 and rows of 16 gives y 32; row 3 gives -32, above the client
  // area.
  const int y = g->row * rowH;
  g->rowRect = RECT{0, y, client.right, y + rowH};
  // With an indent of 19, a child of a root under TVS_LINESATROOT has itemX 38 and buttonLeft 19.
  // Without that style a root has itemX 0, which puts its button zone left of the client area.
  g->itemX = indent * (depth + ((style & TVS_LINESATROOT) ? 1 : 0)) - hscroll;
  g->buttonLeft = g->itemX - indent;
  g->button = button;
  g->stateRight = g->itemX + ((style & TVS_CHECKBOXES) ? kStateIconWidth : 0);
  g->iconRight = g->stateRight + iconW;
  g->label = RECT{g->iconRight, y, g->iconRight + TextWidth(h, text) + 2 * kLabelPad, y + rowH};
  return true;
}

// Offers the notification to the control itself first (OCM_NOTIFY), then to the parent. Both are
// told; a nonzero answer from the control outranks the parent's. nm must be the header at the
// start of the full record, since handlers read on past it. Call it without the lock.
LRESULT Notify(HWND h, UINT code, NMHDR* nm) {
  *nm = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), code};
  const LRESULT reflected = SendMessageW(h, OCM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(nm));
  HWND parent = GetParent(h);
  const LRESULT answer =
      parent ? SendMessageW(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(nm)) : 0;
  return reflected ? reflected : answer;
}

// Reads the items as they are now, so callers build the record again after a change to report the
// new state bits. Notify fills in the header.
NMTREEVIEWW Pair(HWND h, uintptr_t oldK, uintptr_t newK, UINT action) {
  NMTREEVIEWW nm{};
  auto& tab = TreeStates::Table();
  std::lock_guard l(tab.Lock());
  Tree& t = tab.Of(h);
  nm.action = action;
  nm.itemOld = Record(t, oldK);
  nm.itemNew = Record(t, newK);
  return nm;
}

// Key 0 clears the selection. Selecting the present caret returns TRUE without notifying; an
// unknown item or a refusal by a TVN_SELCHANGINGW handler returns FALSE.
BOOL SelectCaret(HWND h, uintptr_t k, UINT action) {
  uintptr_t old = 0;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    if (k && !t.items.count(k)) return FALSE;
    old = t.caret;
  }
  if (old == k) return TRUE;
  NMTREEVIEWW nm = Pair(h, old, k, action);
  if (Notify(h, TVN_SELCHANGINGW, &nm.hdr)) return FALSE;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    // The handler may have moved the caret or deleted items, so the bit is taken from the caret of
    // this moment, not from old, and k is checked again.
    if (t.caret && t.items.count(t.caret)) t.items.at(t.caret).state &= ~TVIS_SELECTED;
    t.caret = k && t.items.count(k) ? k : 0;
    if (t.caret) t.items.at(t.caret).state |= TVIS_SELECTED;
  }
  nm = Pair(h, old, k, action);
  Notify(h, TVN_SELCHANGEDW, &nm.hdr);
  InvalidateRect(h, nullptr, FALSE);
  return TRUE;
}

BOOL Expand(HWND h, UINT code, uintptr_t k) {
  // The low two bits hold the action; TVE_COLLAPSERESET lies above them and is tested in code
  // separately.
  UINT action = code & 0x3;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    if (!t.items.count(k)) return FALSE;
    const TreeItem& it = t.items.at(k);
    // Children merely declared through TVIF_CHILDREN pass as well, so a handler of
    // TVN_ITEMEXPANDINGW can insert them just before they are shown.
    if (!HasChildren(it)) return FALSE;
    if (action == TVE_TOGGLE) action = (it.state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
    if (action == 0) return FALSE;
    // Nothing to do when an expanded item is to expand or a collapsed one to collapse. A reset
    // goes on regardless, because it may still have to clear TVIS_EXPANDEDONCE.
    if ((action == TVE_EXPAND) == ((it.state & TVIS_EXPANDED) != 0) && !(code & TVE_COLLAPSERESET)) return TRUE;
  }
  NMTREEVIEWW nm = Pair(h, 0, k, action | (code & TVE_COLLAPSERESET));
  if (Notify(h, TVN_ITEMEXPANDINGW, &nm.hdr)) return FALSE;
  bool caretInside = false;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    // The handler may have deleted the item meanwhile.
    if (!t.items.count(k)) return FALSE;
    TreeItem& it = t.items.at(k);
    DropVisible(t);
    if (action == TVE_EXPAND) {
      it.state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
      it.state &= ~TVIS_EXPANDED;
      if (code & TVE_COLLAPSERESET) it.state &= ~TVIS_EXPANDEDONCE;
      caretInside = t.caret && IsAncestor(t, k, t.caret);
    }
  }
  // A caret hidden by the collapse moves up to the collapsed item. This waits until the lock is
  // released, because SelectCaret takes it and notifies.
  if (caretInside) SelectCaret(h, k, TVC_UNKNOWN);
  nm = Pair(h, 0, k, action);
  Notify(h, TVN_ITEMEXPANDEDW, &nm.hdr);
  InvalidateRect(h, nullptr, FALSE);
  return TRUE;
}

// Sends nothing, so it can hold the lock throughout. Null is returned for an unknown parent, or
// when hInsertAfter is not a child of that parent.
HTREEITEM Insert(HWND h, const TVINSERTSTRUCTW* ins) {
  if (!ins) return nullptr;
  auto& tab = TreeStates::Table();
  std::lock_guard l(tab.Lock());
  Tree& t = tab.Of(h);
  uintptr_t parent = ins->hParent == TVI_ROOT ? 0 : K(ins->hParent);
  if (parent && !t.items.count(parent)) return nullptr;
  std::vector<uintptr_t>& level = parent ? t.items.at(parent).kids : t.roots;
  // The end is the default. Null, TVI_LAST and the other special handles, values from -0x10000 up,
  // keep it; TVI_FIRST and the handle of a real item change it.
  size_t at = level.size();
  if (ins->hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (ins->hInsertAfter && ins->hInsertAfter != TVI_LAST &&
             K(ins->hInsertAfter) < uintptr_t(intptr_t(-0x10000))) {
    auto it = std::find(level.begin(), level.end(), K(ins->hInsertAfter));
    if (it == level.end()) return nullptr;
    at = size_t(it - level.begin()) + 1;
  }
  const TVITEMW& src = ins->item;
  TreeItem item;
  item.parent = parent;
  // LPSTR_TEXTCALLBACKW is a marker, not a pointer, and must not be read; the text then stays
  // empty.
  if ((src.mask & TVIF_TEXT) && src.pszText && src.pszText != LPSTR_TEXTCALLBACKW) item.text = src.pszText;
  if (src.mask & TVIF_STATE) item.state = src.state & src.stateMask;
  if (src.mask & TVIF_IMAGE) item.image = src.iImage;
  if (src.mask & TVIF_SELECTEDIMAGE) item.selectedImage = src.iSelectedImage;
  if (src.mask & TVIF_CHILDREN) item.children = src.cChildren;
  if (src.mask & TVIF_PARAM) item.param = src.lParam;
  const uintptr_t k = gNextKey++;
  // Inserting into a std::map leaves references to its other items valid, so level, which may lie
  // inside the parent item, can still be used below.
  t.items.emplace(k, std::move(item));
  level.insert(level.begin() + std::ptrdiff_t(at), k);
  DropVisible(t);
  return H(k);
}

// Collects the keys, tells the parent about each item, then unlinks and erases. Null or TVI_ROOT
// empties the tree.
BOOL Delete(HWND h, HTREEITEM which) {
  std::vector<uintptr_t> gone;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    if (!which || which == TVI_ROOT) {
      for (uintptr_t r : t.roots) Collect(t, r, &gone);
    } else {
      if (!t.items.count(K(which))) return FALSE;
      Collect(t, K(which), &gone);
    }
  }
  // Children before their parents, each told while it still exists.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    // Sent without the lock. itemOld carries the item's param, so that the owner can release what
    // it refers to.
    NMTREEVIEWW nm = Pair(h, *it, 0, 0);
    Notify(h, TVN_DELETEITEMW, &nm.hdr);
  }
  auto& tab = TreeStates::Table();
  std::lock_guard l(tab.Lock());
  Tree& t = tab.Of(h);
  DropVisible(t);
  // All items are unlinked before the first is erased: a parent comes before its children in gone,
  // and finding a child's level through an erased parent would throw.
  for (uintptr_t k : gone) {
    // A handler may have deleted this item itself during the notifications.
    if (!t.items.count(k)) continue;
    const uintptr_t p = t.items.at(k).parent;
    std::vector<uintptr_t>& level = p ? t.items.at(p).kids : t.roots;
    std::erase(level, k);
  }
  for (uintptr_t k : gone) {
    t.items.erase(k);
    // The caret just becomes 0; no selection notification goes out for it.
    if (t.caret == k) t.caret = 0;
    if (t.drop == k) t.drop = 0;
    if (t.mark == k) t.mark = 0;
  }
  return TRUE;
}

// Answers in two steps: the first switch serves the codes that ignore k, the second needs k to be
// an existing item. 0 means there is no such item.
LRESULT NextItem(HWND h, UINT code, uintptr_t k) {
  // The scroll position only when asked for (its own table and lock).
  const int first = code == TVGN_FIRSTVISIBLE ? GetScrollPos(h, SB_VERT) : 0;
  auto& tab = TreeStates::Table();
  std::lock_guard l(tab.Lock());
  Tree& t = tab.Of(h);
  auto result = [](uintptr_t v) { return LRESULT(v); };
  switch (code) {
    case TVGN_ROOT: return result(t.roots.empty() ? 0 : t.roots.front());
    case TVGN_CARET: return result(t.caret);
    case TVGN_DROPHILITE: return result(t.drop);
    case TVGN_FIRSTVISIBLE:
    case TVGN_LASTVISIBLE: {
      const std::vector<uintptr_t>& v = Visible(t);
      if (v.empty()) return 0;
      // Deleting or collapsing does not move the scroll position, so it can lie past the end:
      // position 9 with 4 rows gives the last row, 3. TVGN_LASTVISIBLE is the end of the whole
      // visible order, not of the part on screen.
      return result(code == TVGN_LASTVISIBLE ? v.back() : v[size_t(std::clamp(first, 0, int(v.size()) - 1))]);
    }
  }
  const auto found = t.items.find(k);
  if (found == t.items.end()) return 0;
  const TreeItem& it = found->second;
  switch (code) {
    case TVGN_PARENT: return result(it.parent);
    case TVGN_CHILD: return result(it.kids.empty() ? 0 : it.kids.front());
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      const auto& level = Siblings(t, it.parent);
      auto pos = std::find(level.begin(), level.end(), k);
      if (code == TVGN_NEXT) return result(pos + 1 < level.end() ? *(pos + 1) : 0);
      return result(pos > level.begin() ? *(pos - 1) : 0);
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const std::vector<uintptr_t>& v = Visible(t);
      // Visible has just refreshed the rows, so a mismatch means that the item lies inside a
      // collapsed one and has no visible neighbours.
      if (it.rowOf != t.visibleMade) return 0;
      const int row = it.row;
      if (code == TVGN_NEXTVISIBLE) return result(size_t(row) + 1 < v.size() ? v[size_t(row) + 1] : 0);
      return result(row > 0 ? v[size_t(row) - 1] : 0);
    }
  }
  return 0;
}

// Outside the client area only direction flags are set, possibly two at once, such as TVHT_ABOVE
// with TVHT_TOLEFT, and no item is returned.
LRESULT HitTest(HWND h, TVHITTESTINFO* info) {
  if (!info) return 0;
  info->flags = 0;
  info->hItem = nullptr;
  RECT client{};
  GetClientRect(h, &client);
  const POINT p = info->pt;
  if (p.y < 0) info->flags |= TVHT_ABOVE;
  if (p.y >= client.bottom) info->flags |= TVHT_BELOW;
  if (p.x < 0) info->flags |= TVHT_TOLEFT;
  if (p.x >= client.right) info->flags |= TVHT_TORIGHT;
  if (info->flags) return 0;
  const int top = GetScrollPos(h, SB_VERT);
  uintptr_t k = 0;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    const std::vector<uintptr_t>& v = Visible(t);
    // With rows of 16 and the view at row 5, y 40 falls on row 5 + 2 = 7.
    const int index = top + p.y / RowHeight(t);
    if (index >= 0 && index < int(v.size())) k = v[size_t(index)];
  }
  Geometry g;
  // Place takes the lock anew, and the item may have left the visible order since; that counts as
  // empty space, like a point below the last row.
  if (!k || !Place(h, k, &g)) {
    info->flags = TVHT_NOWHERE;
    return 0;
  }
  info->hItem = H(k);
  // The bounds are tested from left to right, so a zone of no width never matches. With buttonLeft
  // 19, itemX 38, no check boxes and an icon 16 wide, x 25 is the button or indent, 40 the icon,
  // and the label starts at 54.
  if (p.x < g.buttonLeft)
    info->flags = TVHT_ONITEMINDENT;
  else if (p.x < g.itemX)
    info->flags = g.button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (p.x < g.stateRight)
    info->flags = TVHT_ONITEMSTATEICON;
  else if (p.x < g.iconRight)
    info->flags = TVHT_ONITEMICON;
  else if (p.x < g.label.right)
    info->flags = TVHT_ONITEMLABEL;
  else
    info->flags = TVHT_ONITEMRIGHT;
  return reinterpret_cast<LRESULT>(info->hItem);
}

// Moves by delta rows (vertical) or pixels (horizontal), held between 0 and the furthest useful
// position.
void Scroll(HWND h, int bar, int delta) {
  int rows = 0, rowH = 16;
  std::vector<std::u16string> widest;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    rows = int(Visible(t).size());
    rowH = RowHeight(t);
  }
  RECT client{};
  GetClientRect(h, &client);
  int most = 0;
  if (bar == SB_VERT) {
    // 30 rows of 16 in a client area 160 high: 10 fit, so the top row can go up to 20. At least
    // one row counts as fitting, which keeps the division's 0 for a tiny window from allowing a
    // position past the last row.
    most = std::max(0, rows - std::max(1, int(client.bottom) / rowH));
  } else {
    // As far as the widest row's label reaches past the client area (a
    // copy: placing a row takes the lock).
    std::vector<uintptr_t> v;
    {
      auto& tab = TreeStates::Table();
      std::lock_guard l(tab.Lock());
      v = Visible(tab.Of(h));
    }
    const int now = GetScrollPos(h, SB_HORZ);
    for (uintptr_t k : v) {
      Geometry g;
      // The label's right edge already has the scroll position taken off, so it is added back:
      // right 180 at position 24 in a client area 100 wide gives 104.
      if (Place(h, k, &g)) most = std::max(most, int(g.label.right) + now - int(client.right));
    }
  }
  SetScrollPos(h, bar, std::clamp(GetScrollPos(h, bar) + delta, 0, most), TRUE);
  InvalidateRect(h, nullptr, FALSE);
}

// Draws the icon and label into a bitmap and returns it as a new one-image list, which the caller
// owns. Null when the item is not in the visible order or a GDI object cannot be made.
HIMAGELIST DragImage(HWND h, uintptr_t k) {
  Geometry g;
  if (!Place(h, k, &g)) return nullptr;
  std::u16string text;
  HIMAGELIST normal = nullptr;
  int image = 0;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    text = t.items.at(k).text;
    normal = t.normal;
    image = t.items.at(k).image;
  }
  // The icon's width alone; the check box is left out of the drag image.
  const int iconW = g.iconRight - g.stateRight;
  const int w = iconW + int(g.label.right - g.label.left), hgt = int(g.label.bottom - g.label.top);
  HDC screen = GetDC(h);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, hgt);
  ReleaseDC(h, screen);
  if (!dc || !bmp) {
    if (dc) DeleteDC(dc);
    if (bmp) DeleteObject(bmp);
    return nullptr;
  }
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  RECT all{0, 0, w, hgt};
  // A system colour index plus one is accepted as a brush here, so there is no brush to delete.
  FillRect(dc, &all, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
  // The icon's width serves as its height for centring: 16 in a row of 20 starts 2 pixels down.
  if (normal && iconW) ImageList_Draw(normal, image, dc, 0, (hgt - iconW) / 2, ILD_TRANSPARENT);
  auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT tr{iconW + kLabelPad, 0, w, hgt};
  DrawTextW(dc, text.c_str(), int(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The font and bitmap are taken out before the context is deleted; the bitmap must be free of it
  // to be read by ImageList_Add and deleted afterwards.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  HIMAGELIST list = ImageList_Create(w, hgt, ILC_COLOR32, 1, 0);
  if (list && ImageList_Add(list, bmp, nullptr) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  // The image list keeps its own copy of the pixels, so the bitmap goes whether or not adding it
  // succeeded.
  DeleteObject(bmp);
  return list;
}

// Only one label is edited at a time. Null when an edit is already open, the item is unknown or
// not visible, or a handler refuses with a nonzero answer.
HWND EditLabel(HWND h, uintptr_t k) {
  NMTVDISPINFOW di{};
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    if (!t.items.count(k) || t.edit) return nullptr;
    di.item = Record(t, k);
  }
  std::u16string text;
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    text = tab.Of(h).items.at(k).text;
  }
  di.item.mask |= TVIF_TEXT;
  // Points into the local copy, so a handler may use it only during the notification. The size
  // counts the terminator: 4 for a label of 3 characters.
  di.item.pszText = text.data();
  di.item.cchTextMax = int(text.size()) + 1;
  if (Notify(h, TVN_BEGINLABELEDITW, &di.hdr)) return nullptr;
  Geometry g;
  // Placed after the notification, because the handler may have changed the tree.
  if (!Place(h, k, &g)) return nullptr;
  // The edit box covers the label but is at least 40 pixels wide, which leaves room to type when
  // the label is short or empty. Creating a window sends messages, so the lock is not held.
  HWND edit = CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                              g.label.left, g.label.top, std::max<LONG>(g.label.right - g.label.left, 40),
                              g.label.bottom - g.label.top, h, nullptr, nullptr, nullptr);
  if (!edit) return nullptr;
  auto& tab = TreeStates::Table();
  std::lock_guard l(tab.Lock());
  Tree& t = tab.Of(h);
  t.edit = edit;
  t.editing = k;
  return edit;
}

// FALSE only when no edit was open; a new text that is refused still ends the edit with TRUE.
BOOL EndEdit(HWND h, bool cancel) {
  HWND edit = nullptr;
  uintptr_t k = 0;
  NMTVDISPINFOW di{};
  {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    edit = t.edit;
    k = t.editing;
    // Cleared before anything is sent, so a handler that ends the edit again finds none and the
    // parent is not told twice.
    t.edit = nullptr;
    t.editing = 0;
    if (!edit) return FALSE;
    if (t.items.count(k)) di.item = Record(t, k);
  }
  // One place more than the text for the terminator GetWindowTextW writes, cut off again below: 3
  // characters are read into 4 and resized to 3.
  std::u16string text(size_t(std::max(0, GetWindowTextLengthW(edit))) + 1, u'\0');
  GetWindowTextW(edit, text.data(), int(text.size()));
  text.resize(text.size() - 1);
  di.item.mask |= TVIF_TEXT;
  // A null text tells the handler that the edit was cancelled.
  di.item.pszText = cancel ? nullptr : text.data();
  di.item.cchTextMax = cancel ? 0 : int(text.size()) + 1;
  // Here a nonzero answer accepts the new text, unlike at the start of the edit, where it refuses.
  const LRESULT take = Notify(h, TVN_ENDLABELEDITW, &di.hdr);
  DestroyWindow(edit);
  if (!cancel && take) {
    auto& tab = TreeStates::Table();
    std::lock_guard l(tab.Lock());
    Tree& t = tab.Of(h);
    // The item may have been deleted while it was edited. A text does not affect the visible
    // order, so that is kept.
    if (t.items.count(k)) t.items.at(k).text = text;
  }
  return TRUE;
}

}  // namespace

// Dispatches the messages. Cases that lock here must not call the functions that notify or place
// items, since those take the lock themselves.
LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& tab = TreeStates::Table();
  switch (msg) {
    case WM_NCDESTROY:
      // This is the window's last message, so its state is no longer needed.
      tab.Drop(h);
      return DefWindowProcW(h, msg, wParam, lParam);
    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(h, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: return Delete(h, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: return Expand(h, UINT(wParam), K(reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_GETNEXTITEM: return NextItem(h, UINT(wParam), K(reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_HITTEST: return HitTest(h, reinterpret_cast<TVHITTESTINFO*>(lParam));
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      Geometry g;
      HTREEITEM item = nullptr;
      // The caller passes the item's handle in the first bytes of the rectangle that receives the
      // answer, so it must be read before the rectangle is written.
      std::memcpy(&item, r, sizeof item);
      if (!Place(h, K(item), &g)) return FALSE;
      *r = wParam ? g.label : g.rowRect;
      return TRUE;
    }
    case TVM_SELECTITEM: {
      const uintptr_t k = K(reinterpret_cast<HTREEITEM>(lParam));
      if (wParam == TVGN_CARET) return SelectCaret(h, k, TVC_UNKNOWN);
      if (wParam == TVGN_DROPHILITE) {
        std::lock_guard l(tab.Lock());
        Tree& t = tab.Of(h);
        if (k && !t.items.count(k)) return FALSE;
        // The old target loses its bit before the new one gets it, so naming the same item twice
        // leaves it highlighted. Key 0 only removes the highlight.
        if (t.drop && t.items.count(t.drop)) t.items.at(t.drop).state &= ~TVIS_DROPHILITED;
        t.drop = k;
        if (k) t.items.at(k).state |= TVIS_DROPHILITED;
        return TRUE;
      }
      if (wParam == TVGN_FIRSTVISIBLE) {
        int index = -1;
        {
          std::lock_guard l(tab.Lock());
          index = VisibleRow(tab.Of(h), k);
        }
        if (index < 0) return FALSE;
        // Vertical positions count rows, so the item's row is the position itself.
        SetScrollPos(h, SB_VERT, index, TRUE);
        return TRUE;
      }
      return FALSE;
    }
    case TVM_ENSUREVISIBLE: {
      Geometry g;
      if (!Place(h, K(reinterpret_cast<HTREEITEM>(lParam)), &g)) return FALSE;
      RECT client{};
      GetClientRect(h, &client);
      const int rowH = int(g.rowRect.bottom - g.rowRect.top);
      const int fit = std::max(1, int(client.bottom) / std::max(1, rowH));
      const int top = GetScrollPos(h, SB_VERT);
      // Scrolls just far enough. From top 5, row -2 gives 3, so the item becomes the first row;
      // with 10 rows fitting, row 12 gives 5 + 12 - 10 + 1 = 8, so it becomes the last full one.
      if (g.row < 0) SetScrollPos(h, SB_VERT, top + g.row, TRUE);
      if (g.row >= fit) SetScrollPos(h, SB_VERT, top + g.row - fit + 1, TRUE);
      return TRUE;
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* it = reinterpret_cast<TVITEMW*>(lParam);
      if (!it) return FALSE;
      std::lock_guard l(tab.Lock());
      Tree& t = tab.Of(h);
      if (!t.items.count(K(it->hItem))) return FALSE;
      TreeItem& item = t.items.at(K(it->hItem));
      if (msg == TVM_SETITEMW) {
        // A null text empties the label, while LPSTR_TEXTCALLBACKW leaves it as it was.
        if ((it->mask & TVIF_TEXT) && it->pszText != LPSTR_TEXTCALLBACKW)
          item.text = it->pszText ? std::u16string(it->pszText) : u"";
        if (it->mask & TVIF_STATE) {
          const UINT was = item.state;
          // Only the bits in stateMask change: state 0x22 with mask 0x20 and new state 0 becomes
          // 0x02. Setting TVIS_SELECTED this way does not move the caret.
          item.state = (item.state & ~it->stateMask) | (it->state & it->stateMask);
          if ((was ^ item.state) & TVIS_EXPANDED) DropVisible(t);
        }
        if (it->mask & TVIF_IMAGE) item.image = it->iImage;
        if (it->mask & TVIF_SELECTEDIMAGE) item.selectedImage = it->iSelectedImage;
        if (it->mask & TVIF_CHILDREN) item.children = it->cChildren;
        if (it->mask & TVIF_PARAM) item.param = it->lParam;
        return TRUE;
      }
      if (it->mask & TVIF_TEXT) CopyOut(item.text, it->pszText, it->cchTextMax);
      // A mask of 0 asks for all the bits.
      if (it->mask & TVIF_STATE) it->state = item.state & (it->stateMask ? it->stateMask : ~0u);
      if (it->mask & TVIF_IMAGE) it->iImage = item.image;
      if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = item.selectedImage;
      // Gives the resolved answer, 0 or 1, rather than the stored count, which may be -1.
      if (it->mask & TVIF_CHILDREN) it->cChildren = HasChildren(item) ? 1 : 0;
      if (it->mask & TVIF_PARAM) it->lParam = item.param;
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      std::lock_guard l(tab.Lock());
      Tree& t = tab.Of(h);
      const uintptr_t k = K(reinterpret_cast<HTREEITEM>(wParam));
      return t.items.count(k) ? LRESULT(t.items.at(k).state & UINT(lParam)) : 0;
    }
    case TVM_GETCOUNT: {
      std::lock_guard l(tab.Lock());
      return LRESULT(tab.Of(h).items.size());
    }
    case TVM_GETVISIBLECOUNT: {
      RECT client{};
      GetClientRect(h, &client);
      std::lock_guard l(tab.Lock());
      // Whole rows only: 100 pixels with rows of 16 give 6.
      return client.bottom / RowHeight(tab.Of(h));
    }
    case TVM_GETINDENT:
    case TVM_SETINDENT: {
      std::lock_guard l(tab.Lock());
      Tree& t = tab.Of(h);
      if (msg == TVM_SETINDENT) t.indent = std::max(0, int(wParam));
      return t.indent;
    }
    case TVM_GETITEMHEIGHT:
    case TVM_SETITEMHEIGHT: {
      std::lock_guard l(tab.Lock());
      Tree& t = tab.Of(h);
      // Read before the change, so the setter returns the previous height even when it was
      // derived.
      const int old = RowHeight(t);
      // -1 goes back to the derived height; other values are raised to at least 1, because 0 would
      // mean derived.
      if (msg == TVM_SETITEMHEIGHT) t.itemHeight = int(wParam) == -1 ? 0 : std::max(1, int(wParam));
      return old;
    }
    case TVM_GETIMAGELIST:
    case TVM_SETIMAGELIST: {
      std::lock_guard l(tab.Lock());
      Tree& t = tab.Of(h);
      HIMAGELIST& slot = wParam == TVSIL_STATE ? t.stateList : t.normal;
      HIMAGELIST old = slot;
      if (msg == TVM_SETIMAGELIST) slot = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_SETINSERTMARK: {
      std::lock_guard l(tab.Lock());
      Tree& t = tab.Of(h);
      const uintptr_t k = K(reinterpret_cast<HTREEITEM>(lParam));
      if (k && !t.items.count(k)) return FALSE;
      // Only recorded here, for TreeInsertMark to hand out; key 0 removes the mark.
      t.mark = k;
      t.markAfter = wParam != 0;
      return TRUE;
    }
    case TVM_CREATEDRAGIMAGE: return reinterpret_cast<LRESULT>(DragImage(h, K(reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_EDITLABELW: return reinterpret_cast<LRESULT>(EditLabel(h, K(reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_GETEDITCONTROL: {
      std::lock_guard l(tab.Lock());
      return reinterpret_cast<LRESULT>(tab.Of(h).edit);
    }
    case TVM_ENDEDITLABELNOW: return EndEdit(h, wParam != 0);
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
      const WORD code = LOWORD(wParam);
      if (code == SB_LINEUP || code == SB_LINEDOWN)
        Scroll(h, bar, (code == SB_LINEUP ? -1 : 1) * (bar == SB_VERT ? 1 : kHScrollStep));
      return 0;
    }
    case WM_LBUTTONDOWN: {
      // The coordinates are signed 16-bit values: without the cast to short, -1 would arrive as
      // 65535.
      TVHITTESTINFO hit{POINT{LONG(short(LOWORD(lParam))), LONG(short(HIWORD(lParam)))}, 0, nullptr};
      HitTest(h, &hit);
      SetFocus(h);
      // TVHT_ONITEM covers the check box, icon and label; a click on the indent or right of the
      // label changes nothing but the focus.
      if (hit.flags & TVHT_ONITEMBUTTON)
        Expand(h, TVE_TOGGLE, K(hit.hItem));
      else if (hit.flags & TVHT_ONITEM)
        SelectCaret(h, K(hit.hItem), TVC_BYMOUSE);
      return 0;
    }
    case WM_KEYDOWN: {
      if (wParam != 0x26 && wParam != 0x28) return 0;  // up, down
      uintptr_t caret = 0;
      {
        std::lock_guard l(tab.Lock());
        caret = tab.Of(h).caret;
      }
      // Without a caret either arrow key goes to the first root.
      const uintptr_t next =
          caret ? uintptr_t(NextItem(h, wParam == 0x28 ? TVGN_NEXTVISIBLE : TVGN_PREVIOUSVISIBLE, caret))
                : uintptr_t(NextItem(h, TVGN_ROOT, 0));
      // At either end next is 0 and the caret stays; passing the 0 on would clear the selection.
      if (next) SelectCaret(h, next, TVC_BYKEYBOARD);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zv::win

// Null when the handle is no window or no mark is set. after may be null, and it is left untouched
// when the handle is no window.
HTREEITEM zv::TreeInsertMark(HWND tree, bool* after) {
  if (!IsWindow(tree)) return nullptr;
  auto& tab = zv::win::TreeStates::Table();
  std::lock_guard l(tab.Lock());
  const zv::win::Tree& t = tab.Of(tree);
  if (after) *after = t.markAfter;
  return reinterpret_cast<HTREEITEM>(t.mark);
}
