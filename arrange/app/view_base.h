// The form-view base of both arranger views: the form made from the UI
// library's template, and the reading of the views' multiple tree selection
// shared by both: item kinds, selection kinds, the enabling of the common
// page commands, the 4-pages-order commands, drop targets, the rule that a
// job item is selected exactly when all its pages are, blank pages, tooltips
// and the control-id display of the id display mode.
#pragma once

#include <initializer_list>

#include <cstdint>
#include <string>

#include "arrange/app/multi_tree.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"

namespace zv::arr {

// What the view asks of its document (the job arranger's document).
class IViewDocument {
 public:
  virtual ~IViewDocument() = default;
  virtual CCombinedJob* GetCombinedJob() = 0;
  // Inserts a blank page next to *item (under parent, a job item, or none
  // for the top level) in the view's tree; flags 0x10000 top level or
  // 0x20000 in a job, with 0x40000 portrait or 0x80000 landscape. May
  // replace *item; 0 on success.
  virtual int InsertBlankPage(HTREEITEM parent, HTREEITEM* item, CMultiTree* tree, uint32_t flags) = 0;
};

constexpr uint32_t kBlankTopLevel = 0x10000, kBlankInJob = 0x20000, kBlankPortrait = 0x40000,
                   kBlankLandscape = 0x80000;
constexpr int kMostPages = 999;

// The state an update handler gives a command.
struct CommandState {
  bool enabled = false;
  bool checked = false;
};

class COrleskViewBase {
 public:
  COrleskViewBase(const ArrangerContext& app, IViewDocument* document) : app_(app), document_(document) {}
  virtual ~COrleskViewBase();
  COrleskViewBase(const COrleskViewBase&) = delete;
  COrleskViewBase& operator=(const COrleskViewBase&) = delete;

  virtual UINT GetViewTemplateId() const = 0;
  virtual bool CanMoveSelection() = 0;
  virtual CMultiTree* GetTreeCtrl() = 0;
  virtual HTREEITEM GetRootItem() = 0;
  // Whether this is the layout view.
  virtual bool IsLayoutView() const { return false; }

  // The form from the library's template as a child of the parent; style 0
  // stands for WS_CHILD | WS_VISIBLE | WS_BORDER; an empty rectangle keeps
  // the template's size. False without a template.
  bool Create(HWND parent, const RECT& rect, UINT id, DWORD style);
  HWND Hwnd() const { return hwnd_; }
  // Whether the form's control with the id exists and is enabled.
  bool IsEnabled(int id) const {
    HWND b = GetDlgItem(hwnd_, id);
    return b && IsWindowEnabled(b);
  }
  // The first enabled control of the ids, the last when none is (the tab
  // tables' targets).
  int FirstEnabled(std::initializer_list<int> ids) const {
    int last = 0;
    for (int i : ids) {
      last = i;
      if (IsEnabled(i)) return i;
    }
    return last;
  }

  // A drag of the tree's selection started by its begin-drag notification:
  // the tree's drag image shown at the drag's point with its hot spot at
  // (hotSpot, hotSpot), the mouse captured by the form. The image (the
  // caller's to destroy), or nullptr when the tree makes none.
  HIMAGELIST StartTreeDrag(CMultiTree& tree, const NMTREEVIEWW& nm, int hotSpot);

  int GetSelectionKind();
  int ClassifyItem(HTREEITEM item);
  bool IsTopLevelItem(HTREEITEM item);
  bool IsValidDropTarget(HTREEITEM item);
  void SyncJobSelection(HTREEITEM page);
  bool CanMoveSelectionDefault();
  bool CanDragSelection();
  bool IsJobSelection();
  bool CanUseDuplexChoice();
  bool CanAddBlankPage();
  int AddBlankPage(bool landscape);

  // The update handler of a command routed to the base; false when the
  // base does not handle the id.
  bool OnUpdateCommand(UINT id, CommandState* state);
  // Commands 32809 (order 0) and 32810 (order 2); false for other ids.
  bool OnCommand(UINT id);
  // Every item of the menu, recursively, its UI text: a command its text of
  // the same id, a pop-up text 10094; separators stay.
  void RelabelMenu(HMENU menu);
  // Tooltip text requests of any control; true when answered.
  bool OnToolTipText(NMHDR* nm);
  // The control-id display (id display mode only): a message box with the
  // ids of the child under the point, or its text with Shift (0x4) held.
  void OnRButtonDblClk(UINT flags, POINT pt);
  // A notification that is answered -1 and nothing else.
  static LRESULT OnSwallowNotify() { return -1; }
  // A derived view's own messages, before the base's: true when handled,
  // with the dialog procedure's answer in *result.
  virtual bool OnFormMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, INT_PTR* /*result*/) {
    return false;
  }

 protected:
  const ArrangerContext& app_;
  IViewDocument* document_;

 private:
  static INT_PTR FormProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  int JobRule(CMultiTree& t, HTREEITEM first);
  int TopPageRule(CMultiTree& t, HTREEITEM first);
  int JobPageRule(CMultiTree& t, HTREEITEM first);
  HWND hwnd_ = nullptr;
};

}  // namespace zv::arr
