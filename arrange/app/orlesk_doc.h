// The arranger's one document: the pool of jobs taken from the job exchange
// store and the combined job the user builds, the editing both views call
// (moves of top-level nodes and of pages inside jobs, selection and
// expansion marks that live through a rebuild of the tree, the command
// masks, the drop moves), and its small operations on the work folder and
// on files (orlesk_doc_files.cpp).
//
// Nodes of the combined job carry as their key the handle of the tree item
// that shows them; the window system never reuses a handle while the tree
// lives, so a key names one item or a dead one. Operations that need the
// tree take it and keep it as the current tree for the call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "arrange/app/multi_tree.h"
#include "arrange/app/node_file_set.h"
#include "arrange/app/view_base.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/pooled_job.h"

struct OPENFILENAMEW;

namespace zv::arr {

class CProgressBar;
class IDocumentView;
struct ArrangerIni;
struct PrintDialogSettings;

// The free bytes available to the user on a folder's volume; tests put a
// probe of their own in its place (SetArchiveFreeSpaceProbe gives back the
// one before; null restores the volume's).
using ArchiveFreeSpaceFn = uint64_t (*)(const std::filesystem::path& folder);
ArchiveFreeSpaceFn SetArchiveFreeSpaceProbe(ArchiveFreeSpaceFn probe);
uint64_t ArchiveFreeSpace(const std::filesystem::path& folder);

// Direction flags of a move: up, down, to the front, to the end; with the
// kind of item moved.
constexpr uint32_t kMoveUp = 0x1, kMoveDown = 0x2, kMoveFirst = 0x4, kMoveLast = 0x8;
constexpr uint32_t kMoveTopLevel = 0x10000000, kMoveInJob = 0x20000000;

// Reasons CheckCombinable gives.
constexpr int kCombinableOk = 0, kCombinablePaper = 1, kCombinableResolution = 16;

// Results of the copies into the work folder.
constexpr int kCopyNoName = -5, kCopyFailed = -4;
constexpr int kDeleteDenied = -6;

// Deletion flags of an item, and results of the deletions and separations.
constexpr uint32_t kDeleteTopLevel = 0x1000000, kDeleteInJob = 0x2000000;
constexpr int kJobEmptied = -9, kNotAJob = -8, kIsAJob = -13;

// The folder and name of the combined job kept by the quick save.
inline constexpr char16_t kStoredJobFolder[] = u"ZVCJ";
inline constexpr char16_t kStoredJobName[] = u"zvCombinedJob";

// The sheet attributes shown for a job or a page, and the bits saying which
// one an edit changes (joined with kMoveTopLevel for a top-level item).
struct PageAttributes {
  int32_t Duplex = 0;
  int32_t PagesPerSheet = 1;
  int32_t LayoutOrder = 4;
  int32_t Orientation = 1;
  int32_t PaperSize = 9;
};
constexpr uint32_t kAttrDuplex = 0x1, kAttrPaperSize = 0x2, kAttrPagesPerSheet = 0x4;
// GetCommonAttributes: nothing seen yet, and values that differ.
constexpr int kDuplexNone = 4, kDuplexMixed = 5, kPerSheetNone = -1, kPerSheetMixed = -2;
constexpr uint32_t kPaperNone = 259, kPaperMixed = 257;
// AdoptNeighbourSettings: variant B (the page joins the neighbour's sheet as
// a linked page), and the page after the moved one as the source.
constexpr uint32_t kAdoptLinked = 0x8, kAdoptFromNext = 0x20;
// A drop's flags: a moved page takes its new neighbour's sheet settings.
constexpr uint32_t kDropAdopt = 0x2;
// A drop refused as a whole (a target inside the dragged selection, or no
// dragged item that any move applies to).
constexpr int kDropRefused = -20;

// A tree item handle as a node key and back.
inline uint64_t KeyOf(HTREEITEM item) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item)); }
inline HTREEITEM ItemOf(uint64_t key) { return reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(key)); }

class COrleskDoc : public IViewDocument {
 public:
  // The application's values (the store, the supported papers, the UI
  // library, the printer) and its ZVMI.INI values; both outlive the document.
  COrleskDoc(const ArrangerContext& app, ArrangerIni* ini);
  ~COrleskDoc() override;

  // The framework's modified flag, stored as given.
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified) { modified_ = modified; }
  // Keeps the pool (made when missing) and starts a new, empty combined job.
  bool OnNewDocument();

  CCombinedJob* GetCombinedJob() override { return job_.get(); }
  CPooledJob* GetJobPool() const { return pool_.get(); }
  // Blank pages belong to the page attributes, which are not built yet:
  // refused (1), nothing changed.
  int InsertBlankPage(HTREEITEM parent, HTREEITEM* item, CMultiTree* tree, uint32_t flags) override;

  const std::u16string& PrinterName() const { return printerName_; }
  void SetPrinterName(const std::u16string& name) { printerName_ = name; }
  const std::u16string& PortName() const { return portName_; }
  // Prints the combined job with the print dialog's values (a progress bar
  // in the frame's status bar while it runs): 0 when the print went through
  // (orlesk_doc_print.cpp).
  int Print(const PrintDialogSettings& settings);
  std::u16string archivePath, archiveName;
  uint32_t dropFlags = 0;
  CProgressBar* progress = nullptr;

  // ---- Editing ----------------------------------------------------------
  // One selected item's move by the direction flags; 1 when the tree must be
  // rebuilt afterwards.
  int MoveNode(uint64_t jobKey, uint64_t itemKey, uint32_t flags, CMultiTree* tree);
  bool CanMove(uint64_t jobKey, uint64_t itemKey, uint32_t flags, CMultiTree* tree);
  void ClearSelection();
  // The items of the top-level nodes in the model's order again, their
  // pages' items made anew; selection and expansion from the marks. 0.
  int RebuildTree(CMultiTree* tree);
  // Node flag 0x20 from the item's expanded state; -1 for no top-level node.
  int SetNodeExpanded(uint64_t key, UINT state);
  uint32_t GetContextCommandMask(CMultiTree* tree);
  uint32_t GetCommandMask(CMultiTree* tree);
  bool SelectionHasOnlyJobs(CMultiTree* tree);
  bool SelectionHasNoCollapsedJob(CMultiTree* tree);
  // Drops: *insertKey is the item behind which the next node goes and is
  // advanced past each node placed.
  int MoveJobAfter(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CJobData* node);
  int MoveJobToFront(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CJobData* node);
  int MergeJobPages(CMultiTree* tree, CCombinedJob* job, uint64_t targetKey, uint64_t sourceKey,
                    uint64_t* insertKey);
  // Removes the keys of pages whose job's key is in the list as well.
  void DropPagesOfListedJobs(std::vector<uint64_t>* keys);

  // ---- Page attributes and blank pages (orlesk_doc_attrs.cpp) -----------
  int GetNodeAttributes(PageAttributes* out, uint64_t jobKey, uint64_t itemKey, uint32_t flags);
  int ApplyAttributes(uint64_t jobKey, uint64_t itemKey, const PageAttributes& attrs, CMultiTree* tree,
                      uint32_t mask);
  void GetCommonAttributes(int* duplex, int* perSheet, uint32_t* paperSize, const std::vector<uint64_t>& keys);
  void LoadReferencePage(uint64_t key);
  const CPageData* ReferencePage() const { return referencePage_.get(); }
  int AdoptNeighbourSettings(uint32_t flags, CPageData* neighbour, CPageData* page);
  // A blank copy of the single page node, its files made in CMB_FOLDER,
  // inserted behind the top-level node of insertKey with a tree item under
  // the root. 0; -1 missing argument; -2 the files could not be made (or
  // the page names no bare file); -10 not inserted; the preview's error.
  int AddBlankPage(CCombinedJob* job, COrleskData* page, CMultiTree* tree, uint64_t insertKey, int landscape);
  void PropagateSheetMarks();
  // Flags 0x1 and 0x8 off the linked pages among the n nodes after node.
  static void ClearDuplexMarks(COrleskData* node, int n);

  // ---- Drop moves (orlesk_doc_drop.cpp) ----------------------------------
  // The tree's selected items moved behind (or into) the target; the last
  // move's result, -1 when nothing was moved, kDropRefused.
  int DropSelection(CMultiTree* tree, HTREEITEM target, uint32_t flags);
  int MovePageNodeAfter(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CPageData* node);
  int MovePageNodeToFront(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CPageData* node);
  int MovePageAfterInJob(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey, uint64_t* insertKey);
  int MovePageToJobFront(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey, uint64_t* insertKey);
  int MovePageOutAfter(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey, uint64_t* insertKey);
  int MovePageOutToFront(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey, uint64_t* insertKey);
  int MovePageToOtherJob(CMultiTree* tree, CCombinedJob* job, uint64_t sourceKey, uint64_t targetKey,
                         uint64_t pageKey, uint64_t* insertKey);
  int MovePageNodeIntoJob(CMultiTree* tree, CCombinedJob* job, uint64_t targetKey, uint64_t nodeKey,
                          uint64_t* insertKey);

  static int CountPages(const CCombinedJob* job);
  static COrleskData* GetPrevTopNode(const CCombinedJob* job, COrleskData* node);
  static COrleskData* GetNextTopNode(const CCombinedJob* job, COrleskData* node);
  static COrleskData* FindInList(COrleskData* first, uint64_t key);
  static COrleskData* GetPrevInList(COrleskData* first, COrleskData* node);
  // The tree images of a node: job 1 (3 monochrome), page 2 (4 monochrome).
  static int ImageOf(const COrleskData* node);

  // ---- The work folder and files (orlesk_doc_files.cpp) ------------------
  // "<JobCombine>" of the store, wide; empty without a store.
  std::u16string WorkFolderPath() const;
  // Deletes the *.bmp, *.tmp and *.zcj files of CMB_FOLDER (never through a
  // link), removes the folder when it is then empty, deletes the top-level
  // nodes of the tree root's children and sets the 4-up order to 0. Works
  // by absolute paths: the current folder is never changed.
  void ClearWorkFolder(CMultiTree* tree);
  // The same in two parts, for the archive's load: removes the *.bmp, *.tmp
  // and *.zcj files of the folder (opened without following a link) except
  // those named in *keep (host names; every one when keep is null) ...
  static void RemoveWorkFiles(const std::filesystem::path& folder, const std::set<std::string>* keep);
  // The names of those files in the folder open as `dir`, and every name it
  // holds in *all when given.
  static std::vector<std::string> ListWorkFiles(int dir, std::set<std::string>* all);
  // ... and deletes the top-level nodes of the tree root's children and sets
  // the 4-up order to 0.
  void ClearCombinedJobNodes(CMultiTree* tree);
  // Copies "<folder>\CMB_FOLDER\<*name>" to a new unique file of that
  // folder made with the prefix; *name becomes the new bare name. 0, -5
  // (no new name), -4 (the copy failed).
  int CopyWithinWorkFolder(const std::u16string& folder, std::u16string* name, std::u16string* sourcePath,
                           std::u16string* newPath, const std::u16string& prefix);
  // The same from "<folder>\<*name>" with the prefix "CMB".
  int CopyIntoWorkFolder(const std::u16string& folder, std::u16string* name, std::u16string* sourcePath,
                         std::u16string* newPath);
  // Deletes "<folder>\CMB_FOLDER\<name>" (a link itself, never its target);
  // 0, also for a file that is gone; -6 when access is denied.
  int DeleteWorkFile(const std::u16string& folder, const std::u16string& name, std::u16string* path);
  // Keeps the part after the last backslash; its index in the former text.
  static size_t KeepFileName(std::u16string* path);
  // 1 when a file (not a folder) matches the path, whose last part may hold
  // the wildcards * and ?; else 0.
  static int FileExists(const std::u16string& pattern);
  // Starts the program (an absolute host path) with the argument vector, no
  // shell, and waits at most timeoutMs: 0 with *exitCode set when it ended;
  // -1 not an absolute path, -2 not started, -3 killed at the time-out.
  static int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& argv,
                        DWORD timeoutMs, DWORD* exitCode);
  // The dialog's initial folder: PATH of ZVMI.INI when it is a folder, else
  // DEF_PATH.
  void GetSaveFolder(OPENFILENAMEW* ofn) const;
  // 1 when every page of a job (at least one), or the page, has a supported
  // paper and 600 dpi; else 0 with the reason (0, 1 paper, 16 resolution).
  int CheckCombinable(const COrleskData* node, int* reason) const;
  // The printer's port name again (unchanged on failure); 0.
  int ReadPortName();
  // 1 when "<JobCombine>\ZVCJ\zvCombinedJob" exists.
  int HasStoredCombinedJob() const;

  // ---- Deleting and separating nodes (orlesk_doc_edit.cpp) --------------
  // Every name handled must be a bare work-file name; a set with another
  // name fails with the operation's error code before any file is touched.
  // The set's selected files from the work folder into CMB_FOLDER (made when
  // missing) under new "CMB" names, in the order 0x1, 0x8, 0x2; 0x4 copies
  // the preview (outcome ignored) under the page file's name ending in
  // "bmp". 0; the first failing copy's error; -1 without a set or store.
  int CopyFilesIntoCmbFolder(NodeFileSet* set, uint32_t flags);
  // Deletes the selected files in CMB_FOLDER (0x1, 0x8, 0x2, 0x4); a file
  // that is gone counts as deleted. 0; -6 (denied, or not a bare name); -1.
  int DeleteCmbFiles(const NodeFileSet* set, uint32_t flags);
  // A copy of a CMB_FOLDER file under a new "CMB" name: 0; the copy's error;
  // -1 on a missing argument.
  int DuplicateCmbFile(const std::u16string& name, std::u16string* newName);
  // The Delete command for one item: kDeleteTopLevel for a top-level item
  // (job key unused), else a page inside the job of jobKey; a job left
  // without pages goes too. 0 or an error; -1 when the node is missing.
  int DeleteItem(uint64_t jobKey, uint64_t itemKey, uint32_t flags);
  int DeleteJobNode(CCombinedJob* job, CJobData* node, uint64_t key);
  int DeletePageNode(CCombinedJob* job, CPageData* node, uint64_t key);
  // 0; -9 when the job has no page left; the deletion's error; -1.
  int DeleteJobPage(CJobData* job, uint64_t pageKey);
  // Replaces a job node by one page node per page, each with its own copy of
  // the settings file, their items inserted under the root in the job's
  // place; the job's item is the caller's to delete. New items are collected
  // (all, or with `selected` given only those of pages whose item is in it).
  // 0, or the first failing copy's error (the separation taken back: the
  // pages made so far go with their items and copies, the job stays whole);
  // SeparateJob: -8 for a page node, -1 for no node.
  int SeparateJob(uint64_t jobKey, CMultiTree* tree, std::vector<HTREEITEM>* newItems,
                  const std::vector<HTREEITEM>* selected);
  int SeparateJobNode(CCombinedJob* job, CJobData* node, CMultiTree* tree, uint64_t jobKey,
                      std::vector<HTREEITEM>* newItems, const std::vector<HTREEITEM>* selected);
  // A view's Delete command on the listed items (the root is skipped): the
  // nodes deleted, then the items of the nodes that went, with every job
  // item left without pages; nothing stays selected.
  void DeleteTreeItems(CMultiTree* tree, const std::vector<HTREEITEM>& items);
  // A view's move commands (direction kMoveFirst, kMoveUp, kMoveDown or
  // kMoveLast) on the tree's selection: whether its leading item (the first
  // for the front and one forward, else the last) may move, and the move of
  // every selected item in an order that keeps their order, the tree built
  // again when a move asks for it.
  bool CanMoveTreeSelection(CMultiTree* tree, uint32_t direction);
  void MoveTreeSelection(CMultiTree* tree, uint32_t direction);
  // A view's Separate command: every listed job item replaced by its pages'
  // new items (the job's item deleted); the new items.
  std::vector<HTREEITEM> SeparateTreeItems(CMultiTree* tree, const std::vector<HTREEITEM>& items);
  // Separates every job of which some but not all pages are selected, and
  // selects exactly the new items of the selected pages.
  void SplitPartlySelectedJobs(CMultiTree* tree);
  // The blank-page commands' first step: the node the blank page goes next
  // to (*page) and its key (*selectedKey). With kBlankTopLevel the selected
  // node itself (-13 for a job); otherwise the clicked job is separated first
  // and the selected page's new node is taken (-8 when the clicked node is
  // no job). 0, the separation's error, -1.
  int PrepareBlankPage(uint64_t clickedKey, uint64_t* selectedKey, CMultiTree* tree, uint32_t flags,
                       COrleskData** page);

  // ---- The combined-job archive (orlesk_doc_archive.cpp) -----------------
  // Saves the combined job as the tree shows it into "<folder>\<name>"; a
  // failure after the checks shows its message (10051 to 10057).
  bool SaveCombinedJobArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree,
                              const char16_t* caption);
  // Replaces the combined job by the archive's; an archive refused by any
  // check (10052, 10055, 10058, 10059) leaves the open job and CMB_FOLDER
  // as they were. The new nodes come unkeyed: the caller rebuilds the tree
  // (and the sheet marks).
  bool LoadCombinedJobArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree,
                              const char16_t* caption);
  // The quick archive that both views keep and take back (their buttons
  // 1025 and 1026): "<JobCombine>\ZVCJ" (empty without a store) and the
  // archive "zvCombinedJob" in it.
  std::u16string QuickArchiveFolder() const;
  // Saves the combined job as the tree shows it into the quick archive's
  // folder, which is made first when missing (by its absolute path);
  // progress caption 10065.
  bool SaveQuickArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree);
  // Loads the quick archive in place of the combined job (caption 10066);
  // the caller rebuilds its tree and marks the combined job modified.
  bool LoadQuickArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree);
  // The list lines and the records of the tree's top-level items from
  // `first` on (the head first); false when a write fails.
  bool WriteTreeElementFile(CMultiTree* tree, HTREEITEM first, FILE* list, FILE* treeFile, const char16_t* caption);
  // The whole records after the head of a tree file's bytes (none without
  // a whole head).
  static size_t CountTreeElementRecords(std::span<const uint8_t> treeFile);
  // Whether the archive can be opened for reading or writing; the message
  // of the cause when not.
  bool CheckArchiveFile(const std::u16string& path, bool forWriting);

  // ---- The file commands (file_commands.cpp) -----------------------------
  // The view whose tree the commands use, and every view of the document.
  IDocumentView* activeView = nullptr;
  std::vector<IDocumentView*> views;
  // 6 Yes, 7 No, 2 Cancel; 7 when nothing needs saving.
  int AskSaveChanges();
  void OnFileNew();
  void OnFileOpen();
  void OnFileSave() { SaveCombinedJob(); }
  void OnFileSaveAs() { SaveCombinedJobAs(); }
  bool SaveCombinedJob();
  bool SaveCombinedJobAs();
  // Whether an archive may be written to (read from) the folder; saving
  // into the work folder or below it is refused.
  bool CheckArchiveFolder(const std::u16string& folder, bool forWriting);
  // The frame's close: false keeps the window (Cancel, or Yes and a failed
  // save).
  bool QueryClose();
  // The document's command table (57600, 57601, 57603, 57604).
  bool OnCommand(UINT id);

 private:
  int MoveTopNodeUp(COrleskData* p);
  int MoveTopNodeDown(COrleskData* p);
  int MoveTopNodeFirst(COrleskData* p);
  int MoveTopNodeLast(COrleskData* p);
  int MovePageUp(CJobData* j, CPageData* r);
  int MovePageDown(CJobData* j, CPageData* r);
  int MovePageFirst(CJobData* j, CPageData* r);
  int MovePageLast(CJobData* j, CPageData* r);
  void SwapTreeItems(CPageData* r, CPageData* s);
  // The job node of a key (type 1), or null.
  CJobData* JobOf(uint64_t key) const;
  // Which kind a selected item is: 0 root, 1 job node, 2 page in a job, 3
  // single page, -1 none.
  int KindOf(CMultiTree* tree, HTREEITEM item) const;
  UINT StateOf(HTREEITEM item, UINT mask) const;
  HTREEITEM InsertItem(HTREEITEM parent, HTREEITEM after, const COrleskData* node);
  void InsertPageItems(HTREEITEM jobItem, CJobData* job);
  // Attributes and drops.
  void ApplyPageAttributes(CPageData* p, const PageAttributes& a, uint32_t mask);
  void ApplyJobAttributes(CJobData* j, const PageAttributes& a, uint32_t mask);
  void SetPageDuplex(CPageData* p, uint32_t d);
  void SetPagePagesPerSheet(CPageData* p, uint32_t t);
  void SetPagePaperSize(CPageData* p, uint32_t s);
  CPageData* NeighbourOf(CPageData* p) const;
  void SetOrderBySheet(CPageData* p) const;
  void Rekey(COrleskData* node, HTREEITEM item, uint64_t* insertKey);
  bool IsJobEnd(uint64_t key) const;
  int LinkIntoJob(CCombinedJob* job, CJobData* g, CPageData* page, uint64_t k, bool end, HTREEITEM* item);
  void AdoptInJob(CJobData* g, uint64_t k, CPageData* page);

  // A warning box over the main window with UI text id, title 10000.
  void ArchiveMessage(UINT id) const;
  std::u16string UiText(UINT id) const;
  CMultiTree* ActiveTree() const;
  // The file dialog until it ends with a name shorter than 35 characters
  // (10060 otherwise); false when it is cancelled.
  bool ChooseArchive(bool forSaving, std::u16string* folder, std::u16string* file);

  const ArrangerContext& app_;
  ArrangerIni* ini_;
  CMultiTree* tree_ = nullptr;  // the current tree, during an operation
  std::unique_ptr<CPageData> referencePage_;
  std::unique_ptr<CPooledJob> pool_;
  std::unique_ptr<CCombinedJob> job_;
  std::u16string printerName_, portName_;
  bool modified_ = false;
};

}  // namespace zv::arr
