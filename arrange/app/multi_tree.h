// The tree control of both arranger views with a selection of many items:
// a plain click selects one item, Ctrl-click toggles one, Shift-click takes
// the range from the anchor, a rubber band over empty space takes the items
// it touches (scrolling on a 75 ms timer when the cursor leaves the control).
// The control's caret item is kept apart from the selection; every change
// of an item's selection is asked of the parent (TVN_SELCHANGINGW, a
// non-zero answer refuses) and told to it (TVN_SELCHANGEDW), with the item
// in the record's new part when it becomes selected and in its old part when
// it is deselected. Clicks and bands end with NM_CLICK or NM_RCLICK (a
// tree-view record with the clicked item, none after a band, as its new
// item), drags
// begin with TVN_BEGINDRAGW or TVN_BEGINRDRAGW. A key pressed on the tree
// is told with TVN_KEYDOWN and moves neither the caret nor the selection.
//
// Visible order is the control's next-visible walk from the root item (the
// first root), so items inside collapsed ones are never selected or counted.
// The root item stands for the whole combined job, job items have page items
// as children.
#pragma once

#include <vector>

#include "platform/gdi/imagelist.h"
#include "platform/window/treeview.h"

namespace zv::arr {

constexpr UINT_PTR kRubberBandTimer = 1;

// The tree's key notification: a key pressed while the tree has the focus.
constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
constexpr UINT kRubberBandMs = 75;

class CMultiTree {
 public:
  CMultiTree() = default;
  ~CMultiTree();
  CMultiTree(const CMultiTree&) = delete;
  CMultiTree& operator=(const CMultiTree&) = delete;

  // Takes over a tree control's messages (a view binds its control).
  bool Attach(HWND tree);
  HWND Hwnd() const { return tree_; }

  // The item's state for the mask; with value 1 in the mask, the caret item
  // has value 1 too.
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  // False when moving the caret failed or the parent refused the change.
  bool SetItemState(HTREEITEM item, UINT state, UINT mask);

  void SelectAll(bool select);
  void SelectAllExcept(bool select, HTREEITEM except);
  void SelectRange(HTREEITEM first, HTREEITEM second, bool deselectOthers);
  // True when the caret item was among the changed children.
  bool SelectChildren(HTREEITEM parent, bool select, bool intoExpanded);
  void SelectItems(const std::vector<HTREEITEM>& items);

  HTREEITEM GetRootItem() const;
  HTREEITEM GetFirstSelectedItem() const;
  HTREEITEM GetLastSelectedItem() const;
  HTREEITEM GetNextSelectedItem(HTREEITEM item) const;
  HTREEITEM GetPrevIfSelected(HTREEITEM item) const;
  HTREEITEM GetNextIfSelected(HTREEITEM item) const;
  void GetSelectedItems(std::vector<HTREEITEM>* items) const;
  int GetSelectedCount() const;
  bool AllButRootSelected() const;
  HTREEITEM GetCaret() const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetNextVisible(HTREEITEM item) const;

  bool IsJobItem(HTREEITEM item) const;
  bool IsPageItem(HTREEITEM item) const;
  bool SetAnchorPage(HTREEITEM item);
  HTREEITEM Anchor() const { return anchor_; }
  // Makes the item the first visible one; nothing for the handle -1.
  void ScrollToTop(HTREEITEM item);

  // One image of all selected items' drag images at their places (green the
  // mask colour), and the cursor's offset in it; null when none can be made.
  HIMAGELIST CreateDragImageList(POINT* hotSpot) const;

  // The band of the running rubber band (client coordinates), empty when
  // none is drawn.
  RECT Band() const { return band_; }

 private:
  static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnButtonDown(bool left, UINT flags, POINT pt);
  void OnButtonDownSelect(bool left, HTREEITEM item, UINT flags);
  void TrackClickOrDrag(HTREEITEM item, bool left, UINT flags, POINT pt);
  void RubberBandSelect(bool left, UINT flags, POINT pt);
  void UpdateRubberBand(const RECT& band, UINT flags, std::vector<HTREEITEM>* remembered);
  void OnItemExpanding(const NMTREEVIEWW& nm);
  bool Selected(HTREEITEM item) const { return (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0; }
  void SetSelectedDirectly(HTREEITEM item, bool selected);
  bool NotifySelection(UINT code, HTREEITEM item, bool selecting);
  // NM_CLICK or NM_RCLICK as a tree-view notification, the clicked item (none
  // after a band) as its new item.
  void NotifyCode(UINT code, HTREEITEM item);
  void NotifyDrag(bool left, HTREEITEM item, POINT pt);
  void InvertBand(const RECT& band);
  LRESULT Base(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND tree_ = nullptr;
  WNDPROC base_ = nullptr;
  HTREEITEM anchor_ = nullptr;
  RECT band_{};
};

}  // namespace zv::arr
