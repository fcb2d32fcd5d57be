// The arranger's layout view: a form (the UI library's template 102) with
// the combined job as a multi-select tree (1003: the root item, the jobs with
// their pages, the single pages) beside the sheet list (1004): one report
// row per printed sheet with its number, its paper's name and the pages of
// its front (column 2) and back (column 3) drawn as thumbnails, 150 pixels
// high. A click on a thumbnail or in the tree selects; the selection's
// common values fill the frame's three setting choices and its command mask
// enables the frame's toolbar. Buttons: 1011 back to the job list view, 1012
// this view (no command), 1013 Print, 1025 quick save, 1026 quick load.
//
// The thumbnails are drawn by the engine's DrawSheetCell, which sees the
// list and the tree through ISheetList and ITreeSelection; the view plugs
// its report list and its CMultiTree into them. The five brushes of the
// cells and the drag feedback live with the view: made at its initial
// update, deleted with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arrange/app/buttons.h"
#include "arrange/app/multi_tree.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/app/view_base.h"
#include "arrange/engine/thumb_hits.h"
#include "arrange/engine/thumb_layout.h"
#include "arrange/engine/work_files.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/imagelist.h"
#include "platform/window/cursor.h"
#include "platform/window/listview.h"

namespace zv::arr {

class CMainFrame;

constexpr UINT kLayoutForm = 102;
constexpr int kLayoutTree = 1003, kSheetList = 1004, kToListButton = 1011, kCurrentViewButton = 1012,
              kLayoutPrint = 1013, kQuickSave = 1025, kQuickLoad = 1026, kLayoutStatus = 1029,
              kLayoutStatusIcon = 1030;
// Every sheet row is this high (the row-height image list's images).
constexpr int kSheetRowHeight = 150;
// The columns' widths when the UI library gives none (list 1004).
constexpr int kSheetColumnWidths[4] = {40, 80, 210, 210};

// The layout view's current sheet settings: what the setting choices apply.
// {0, 0, -1, 0, 0} stands for no page. This is the document's page
// attribute record (duplex, pages per sheet, layout order, orientation,
// paper size) as the view keeps it.
struct SheetSettings {
  int32_t duplex = 0;
  int32_t pagesPerSheet = 0;
  int32_t layoutOrder = -1;
  int32_t orientation = 0;
  int32_t paperSize = 9;
  bool operator==(const SheetSettings&) const = default;
};
inline constexpr SheetSettings kNoSheetSettings{0, 0, -1, 0, 0};

// The selected pages' common values (duplex 4 none yet, 5 mixed; pages per
// sheet -1 none yet, -2 mixed; paper 259 none yet, 257 mixed), combined
// over every page of the combined job whose key is listed: the first such
// page gives each value, a later different one makes it the mixed code.
void CombineCommonSettings(const CCombinedJob* combined, const std::vector<uint64_t>& keys, int32_t* duplex,
                           int32_t* pagesPerSheet, int32_t* paper);

// The sheet assembly: every page's sheet row, side and slot (page flags
// 0x01, 0x08 and 0x30, sheet number), its orientation and layout order to
// its sheet, the turned mark; each row closed is told with its paper. Then
// the back-side pin carried over each back side. The number of rows.
class SheetRowSink {
 public:
  virtual ~SheetRowSink() = default;
  virtual void CloseRow(int row, uint32_t paper) = 0;
};
int AssembleSheets(CCombinedJob* combined, SheetRowSink* rows);

// What the layout view's buttons hand to other parts of the program (the
// switch back to the job list view, the print dialog and print, the kept
// combined job); without them the buttons do only their own part.
class LayoutViewOperations {
 public:
  virtual ~LayoutViewOperations() = default;
  virtual void ShowJobListView() = 0;
  virtual void Print() = 0;
  virtual void QuickSave(const std::u16string& folder, const std::u16string& name) = 0;
  virtual void QuickLoad(const std::u16string& folder, const std::u16string& name) = 0;
};

// Where a move's pages land: from the tree, from a thumbnail, onto an empty
// slot, onto a back side, onto a back side that holds no page, in front of
// the first page of a side. A thumbnail drop gives 2, 34, 42, 6, 14 or 30.
constexpr uint32_t kDropFromTree = 0x01, kDropFromThumbnail = 0x02, kDropOnEmptySlot = 0x04,
                   kDropOnBackSide = 0x08, kDropOnEmptyBackSide = 0x10, kDropBeforeSideStart = 0x20;

// A thumbnail drag's state: its image, where it started (the slot and the
// page), the target (a page, or 0 for an empty slot), the insertion bar's
// side (after) and axis (true: beside the slot), the target's pages per
// sheet, the feedback's rectangle and the auto-scroll counter.
struct ThumbnailDrag {
  HIMAGELIST image = nullptr;
  RECT source{};
  uint64_t sourceKey = 0, targetKey = 0;
  bool after = true, beside = true;
  int targetPerSheet = 1;
  RECT marker{};
  int scrollCount = 0;
};

class COrleskView2 : public COrleskViewBase {
 public:
  COrleskView2(const ArrangerContext& app, COrleskDoc* document, CMainFrame* frame);
  ~COrleskView2() override;

  UINT GetViewTemplateId() const override { return kLayoutForm; }
  bool CanMoveSelection() override { return !listHasFocus_ && CanMoveSelectionDefault(); }
  CMultiTree* GetTreeCtrl() override { return tree_.Hwnd() ? &tree_ : nullptr; }
  HTREEITEM GetRootItem() override { return root_; }
  bool IsLayoutView() const override { return true; }

  void SetOperations(LayoutViewOperations* ops) { ops_ = ops; }
  // The form as the frame's view (child 59648), its controls bound.
  bool CreateIn(HWND frame);
  void OnInitialUpdate();
  void InitSheetList();
  void InitTreeImages();
  void SetButtonBitmaps();
  // The tree again from the combined job, then the sheet list.
  void BuildTree();
  // The sheet assembly and the list's rows after it.
  void RebuildSheetList();
  void ScrollListToTop();
  // Columns 2 and 3 of the three rows from the list's top index drawn
  // again (erase: filled with the background first).
  void RedrawVisibleCells(bool erase);

  // Selection.
  LRESULT OnTreeClick(HTREEITEM clicked);
  void SelectPageAt(POINT point);
  LRESULT OnTreeItemExpanded(HTREEITEM item, UINT state);
  // What follows an expansion or collapse once the nodes' marks are set: the
  // tool bar's flags, the visible cells drawn again, the setting choices.
  void AfterTreeExpansion();
  LRESULT OnTreeKeyDown(WORD key);
  void SetSheetSettings(const SheetSettings& s);
  const SheetSettings& CurrentSheetSettings() const { return sheet_; }
  // The caller's start values stay when no page is selected.
  void GetCommonSettings(int32_t* duplex, int32_t* pagesPerSheet, int32_t* paper);
  void UpdateSettingChoices();

  // ---- The toolbar's choices (layout_view_choices.cpp) --------------------
  // 32782 duplex, 32783 pages per sheet or 32784 paper changed: the chosen
  // value applied to every selected item through the document.
  void OnChoiceChanged(UINT id);

  // ---- Page commands and menus (layout_view_commands.cpp) ------------------
  // A command of the frame (its toolbar, menu 129, a choice's selection
  // change with code 1): true when the view handled it.
  bool OnFrameCommand(UINT id, UINT code);
  void DeleteSelection();
  void OnAddBlankPage(bool landscape);
  // Direction kMoveFirst, kMoveUp, kMoveDown or kMoveLast.
  void MoveSelection(uint32_t direction);
  // Whether the selected items from first to last follow one another in
  // the tree's visible order.
  bool IsContiguousSelection(HTREEITEM first, HTREEITEM last);
  void SeparateSelection();
  // +90 right, -90 left.
  void RotateSelection(int degrees);
  LRESULT OnTreeRightClick();
  LRESULT OnListRightClick(POINT point);
  bool WaitCursor() const { return waitCursor_; }

  // The buttons' enabling on an idle pass.
  void UpdatePrintButton();
  void UpdateArchiveButtons();
  // Keys before they are dispatched: true when consumed.
  bool PreTranslateMessage(const MSG& msg);
  bool OnCommand(UINT id);

  // Drag and drop (layout_view_drag.cpp). MoveSelectionTo: the document's
  // result, 0 after telling a refused drop, -1 without document, combined
  // job or frame.
  int MoveSelectionTo(HTREEITEM target, uint32_t dropFlags);
  void JoinNeighbourSheet(CPageData* page, bool before);
  void SplitFirstJobForDrop(SheetHit* hit);
  void RestoreTreeSelection();
  HTREEITEM PrevPageItem(uint64_t pageKey);
  bool TreeDragging() const { return treeDrag_; }
  bool ThumbnailDragging() const { return thumbDrag_; }
  HTREEITEM TreeDropTarget() const { return treeTarget_; }
  const ThumbnailDrag& ThumbnailDragState() const { return thumb_; }
  // The target and flags of the last move handed to the document.
  HTREEITEM LastDropTarget() const { return lastDropTarget_; }
  uint32_t LastDropFlags() const { return lastDropFlags_; }

  // For the host tool and tests.
  HWND List() const { return list_; }
  CMultiTree& Tree() { return tree_; }
  const LayoutBrushes* Brushes() const { return brushes_.get(); }
  HBRUSH BlackBrush() const { return black_; }
  bool ListHasFocus() const { return listHasFocus_; }
  int LastHitRow() const { return hitRow_; }
  int LastHitColumn() const { return hitColumn_; }

 private:
  class ListCells;
  class TreeSelection;

  bool OnFormMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;
  LRESULT BeginTreeDrag(const NMTREEVIEWW& nm);
  LRESULT BeginThumbnailDrag(const NMLISTVIEW& nm);
  void OnDragMouse(UINT msg, LPARAM lParam);
  void TreeDragMove(POINT screen);
  void TreeDrop(POINT screen);
  void ThumbnailDragMove(POINT screen);
  void ThumbnailDrop(POINT screen);
  void SeparateOwnerJob(CPageData* page);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW* cd);
  LRESULT OnTreeNotify(NMHDR* nm);
  LRESULT OnListNotify(NMHDR* nm);
  void DrawCell(int row, int column, bool erase, HDC dc);
  HTREEITEM InsertTreeItem(HTREEITEM parent, const std::u16string& text, int image);
  void ScrollToRow(int row);
  // The settings of the first selected item, as the document reads a node.
  SheetSettings FirstItemSettings();
  // The pages of expanded jobs take their job item's selection; the pages
  // of a collapsed job are marked not drawn selected.
  void SyncExpandedJobs();
  void SetStatus(UINT text);
  int TabTarget(int focus, bool back) const;
  std::u16string QuickFolder() const;
  void EnableToolTips();
  // Menu 129's first pop-up relabelled and tracked at the pointer with the
  // main window as its owner.
  void TrackContextMenu();
  // The frame's page toolbar enabled by the mask and this view's answers.
  void UpdateToolbar(uint32_t mask);
  // The page a selected item shows first: a job's first page, a page's own.
  CPageData* FirstPageOfItem(HTREEITEM item);

  COrleskDoc* doc_;
  CMainFrame* frame_;
  LayoutViewOperations* ops_ = nullptr;
  HIMAGELIST treeImages_ = nullptr;
  HWND list_ = nullptr;
  CMultiTree tree_;
  HTREEITEM root_ = nullptr;
  std::vector<std::unique_ptr<COrleskButton>> buttons_;
  bool thumbDrag_ = false, treeDrag_ = false;
  HIMAGELIST treeDragImage_ = nullptr;
  HWND dragSource_ = nullptr;
  HCURSOR arrowCursor_ = nullptr, noCursor_ = nullptr;
  HTREEITEM treeTarget_ = nullptr;
  ThumbnailDrag thumb_;
  HTREEITEM lastDropTarget_ = nullptr;
  uint32_t lastDropFlags_ = 0;
  SheetSettings sheet_;
  int hitRow_ = -1, hitColumn_ = -1;
  POINT hitPoint_{};
  LayoutView layout_;  // what the cells' painter reads
  WorkFolder folder_;
  std::unique_ptr<LayoutBrushes> brushes_;
  HBRUSH black_ = nullptr;
  bool arrowKey_ = false, shiftDown_ = false;
  // While the tree is built its expansions only mark their nodes; what
  // follows them is done once, after the last.
  bool buildingTree_ = false, expandedWhileBuilding_ = false;
  bool listHasFocus_ = false;
  bool waitCursor_ = false;
  HIMAGELIST rowHeight_ = nullptr;
  HICON statusIcon_ = nullptr, marksIcon_ = nullptr;  // the program's, shared (program_icons.h)
  HWND tooltip_ = nullptr;
};

}  // namespace zv::arr
