// The arranger's first view: a form (the UI library's template 101) with the
// pool of received jobs in a list (1000), the combined job in a multi-select
// tree (1001), a preview of one page (155) with its position (1002) and four
// buttons to step through the job (1009 first, 1010 previous, 1007 next, 1008
// last), the status line (1027 text, 1028 icon) and the command buttons. It
// owns the job intake's 100 ms window timer 1; its ready state enables the
// job buttons 1014 and 1024.
//
// The preview area is drawn by the view: the static 155 is made owner-drawn
// when the view binds it, so every repaint draws the stored bitmap.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "arrange/app/buttons.h"
#include "arrange/app/job_intake.h"
#include "arrange/app/multi_tree.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/app/view_base.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/imagelist.h"
#include "platform/window/listview.h"

namespace zv::arr {

class CMainFrame;

constexpr UINT kJobListForm = 101;
constexpr UINT kIntakeTimer = 1, kIntakeMs = 100;
constexpr int kJobList = 1000, kJobTree = 1001, kPreviewPosition = 1002, kPreviewNext = 1007, kPreviewLast = 1008,
              kPreviewFirst = 1009, kPreviewPrevious = 1010, kListSwitch = 1011, kLayoutSwitch = 1012,
              kPrintButton = 1013, kAddButton = 1014, kDeleteButton = 1024, kKeepButton = 1025, kTakeBackButton = 1026,
              kStatusText = 1027, kStatusIcon = 1028, kPreviewArea = 155;
// The tree's Delete and Separate commands: the context menu's and the tool
// bar's ids.
constexpr UINT kTreeDelete = 32789, kToolDelete = 32773, kTreeSeparate = 32794, kToolSeparate = 32779;
// Add blank page, portrait (P) and landscape (L): the context menu's and the tool bar's.
constexpr UINT kTreeBlankPortrait = 32796, kToolBlankPortrait = 32774, kTreeBlankLandscape = 32795,
               kToolBlankLandscape = 32797;

// What the print command hands to the print dialog.
struct PrintRequest {
  std::u16string printer, port;
  uint32_t paperSize = 9;  // the combined job's common paper code (257 mixed)
  bool devmodeRead = false;
  uint8_t flagByte = 0;
  std::array<uint8_t, 76> block{};
};
// The print's request for the document's combined job: the printer and its
// port, the common paper code, and the dialog bit and block of the
// printer's private settings when its DEVMODE is the driver's 7,000 bytes.
PrintRequest MakePrintRequest(COrleskDoc* doc);

// The commands of the view that other parts of the program carry out (the
// layout view, the print dialog and print); without
// them the commands do only their own part.
class JobListOperations {
 public:
  virtual ~JobListOperations() = default;
  virtual void ShowLayoutView() = 0;
  // The print dialog run modally; its result given to the print.
  virtual void Print(const PrintRequest& request) = 0;
};

// The common paper code of the combined job's pages: the first page's, 257
// as soon as one differs, 9 for an empty combined job.
uint32_t CommonPaperSize(const CCombinedJob* job);
// The preview's scale: the area over the bitmap (the smaller of W / w and
// H / h), with a tenth left as margin; 0 for an empty bitmap or area.
double PreviewScale(int w, int h, int W, int H);
// "%d / %d", "%d / ---" (1,000 pages or more), "--- / ---" (page too), or
// "- / -" for nothing previewed (count 0).
std::u16string PreviewPositionText(int page, int count);

class COrleskView1 : public COrleskViewBase, private IntakeView {
 public:
  // The store is the intake's (null: no intake); running is the
  // application's running flag.
  COrleskView1(const ArrangerContext& app, COrleskDoc* document, CMainFrame* frame, IntakeStore* store,
               const bool* running);
  ~COrleskView1() override;

  UINT GetViewTemplateId() const override { return kJobListForm; }
  bool CanMoveSelection() override { return CanMoveSelectionDefault(); }
  CMultiTree* GetTreeCtrl() override { return tree_.Hwnd() ? &tree_ : nullptr; }
  HTREEITEM GetRootItem() override { return tree_.Hwnd() ? tree_.GetRootItem() : nullptr; }

  void SetOperations(JobListOperations* ops) { ops_ = ops; }
  // The form as the frame's view (child 59648), its controls bound.
  bool CreateIn(HWND frame);
  void OnInitialUpdate();
  // The intake pass of a timer tick.
  void OnTimer();
  void PollJobStore();
  void SetReady(int ready, bool cursorChange) override;
  void FillJobList(bool rebuildColumns);
  void ClearPreview();
  // The list click: the first selected row's page previewed, or the pane
  // cleared when none or several rows are selected.
  void OnListClick();
  void OnListDoubleClick(int row);
  void ShowPreviewPage(CPageData* page);
  // Draws the bitmap file into the preview area (nothing when it cannot be
  // loaded: the area stays grey).
  void DrawPreview(const std::u16string& path, HDC dc = nullptr);
  bool OnCommand(UINT id);
  // Buttons 1025 and 1026: the combined job kept in and taken back from the
  // document's quick archive; 1026 is enabled once the archive exists.
  void QuickSave();
  void QuickLoad();
  void UpdateArchiveButtons();
  // Keys before they are dispatched: true when handled.
  bool PreTranslateMessage(const MSG& msg);

  // For the host tool and tests.
  bool IsReady() const { return readyState_ == 1; }
  int DrainCount() const { return drains_; }
  bool WaitCursor() const { return waitCursor_; }
  // How many tree commands have run under the wait mark.
  int WaitMarks() const { return waitMarks_; }
  CJobData* PreviewedJob() const { return previewJob_; }
  int PreviewPage() const { return previewPage_; }
  const std::u16string& PreviewPath() const { return previewPath_; }
  // The drawn picture's rectangle in the area (empty when none was drawn).
  RECT DrawnRect() const { return drawn_; }
  HWND List() const { return list_; }
  const JobIntake* Intake() const { return intake_.get(); }

  // ---- Adding pooled jobs, deleting them, deleting and separating nodes
  // (job_list_pool.cpp) ------------------------------------------------------
  // The selected rows' jobs and pages copied into the combined job behind
  // the node of insertAfter (0: at the end); the tree rebuilt.
  void AddSelectedToCombinedJob(uint64_t insertAfter);
  // The selected rows removed from the pool, with the store's files and
  // records of the jobs that go.
  void DeleteSelectedFromPool();
  // The store list without the entry named key (the whole name, compared as
  // the job records compare keys), rewritten under the store lock; then the
  // key's records of "ZVMIJob.TMP". True when both succeeded (no entry of
  // that name: the list stays as it is).
  bool RemoveStoreListEntry(const std::u16string& storeList, const std::string& key);
  // The tree's Delete and Separate commands on the selected items.
  void DeleteTreeSelection();
  void SeparateTreeSelection();
  // A list drag in progress, and whether the window under it takes the drop.
  bool ListDragging() const { return listDrag_; }
  bool ListDropAllowed() const { return listDropAllowed_; }

  // ---- The combined job's tree (combined_tree.cpp) ------------------------
  // The tree made anew from the combined job: the root, the top-level nodes,
  // the pages of jobs; selection, keys and expansion from the nodes.
  void BuildCombinedJobTree();
  // The dragged items selected again and the jobs that gave pages separated.
  void RestoreTreeAfterDrop();
  void DropOnTree(HTREEITEM target);
  void RecomputeSheetMarks();
  HTREEITEM TreeRoot() const { return treeRoot_; }
  bool TreeDragging() const { return treeDrag_; }
  // The drag's cursor: true for the allowing one, false for the refusing.
  bool DragAllowed() const { return dragAllowed_; }
  HTREEITEM DropTarget() const { return dropTarget_; }
  int ContextMask() const { return contextMask_; }

 private:
  bool OnTreeNotify(const NMHDR* nm, INT_PTR* result);
  void OnTreeClick();
  void OnTreeRightClick();
  void OnTreeItemExpanded(HTREEITEM item);
  void OnTreeKeyDown(UINT vk);
  bool OnTreeEndLabelEdit(const NMTVDISPINFOW& info);
  void OnTreeBeginDrag(const NMTREEVIEWW& nm);
  void OnTreeDragMove(POINT screen);
  void OnTreeDragEnd(POINT screen);
  bool OnTreeCommand(UINT id);
  void MoveTreeSelection(uint32_t direction);
  bool IsSelectedRun();
  void PassSelectionToPages(HTREEITEM job);
  HTREEITEM treeRoot_ = nullptr, dropTarget_ = nullptr;
  HIMAGELIST dragImage_ = nullptr;
  HWND dragSource_ = nullptr;
  bool treeDrag_ = false, dragAllowed_ = false;
  bool buildingTree_ = false;  // the expansions of a build are not the user's

 private:
  bool OnFormMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;
  // IntakeView.
  void ShowStatus(UINT id) override;
  int JobListCount() override;
  void JobsAdded() override;
  void HookIdle() override;

  void ResetPreview();
  void Navigate(UINT id);
  void SetPositionText(const std::u16string& text);
  void EnableButton(int id, bool enable);
  void FocusAfterDisabled(int id);
  int TabTarget(int focus, bool back) const;
  CJobData* RowJob(int row) const;
  LPARAM RowData(int row) const;
  void SetRowState(int row, UINT state, UINT mask);
  std::u16string Text(UINT id) const;
  void PrintCommand();
  void SizeFrame();

  COrleskDoc* doc_;
  CMainFrame* frame_;
  IntakeStore* store_;
  const bool* running_;
  JobListOperations* ops_ = nullptr;
  std::unique_ptr<JobIntake> intake_;
  CMultiTree tree_;
  HWND list_ = nullptr;
  std::vector<std::unique_ptr<COrleskButton>> buttons_;
  HIMAGELIST listImages_ = nullptr, treeImages_ = nullptr;
  HICON statusIcon_ = nullptr;  // the program's, shared (program_icons.h)

  CJobData* previewJob_ = nullptr;
  int previewPage_ = 0, previewCount_ = 0;
  std::u16string previewPath_;
  std::u16string paperName_;
  int initialised_ = 0;
  int readyState_ = -1;
  int busy_ = 0;
  bool listDrag_ = false;
  bool treeKey_ = false;
  bool shiftDown_ = false;
  int contextMask_ = 0;
  int drains_ = 0;
  bool waitCursor_ = false;
  int waitMarks_ = 0;
  RECT drawn_{};

  // The list drag (job_list_pool.cpp): true when the message was the drag's.
  bool OnListDragMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void BeginListDrag(const NMLISTVIEW& nm);
  void AddCommand();
  // The preview and the selection after rows were removed from the pool.
  void PreviewAfterDeletion(int topRemoved, bool pageRowRemoved);
  HIMAGELIST listDragImage_ = nullptr;
  bool listDropAllowed_ = false;
};

}  // namespace zv::arr
