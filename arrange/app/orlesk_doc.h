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
#include <string>
#include <vector>

#include "arrange/app/multi_tree.h"
#include "arrange/app/view_base.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/pooled_job.h"

struct OPENFILENAMEW;

namespace zv::arr {

class CProgressBar;
class IDocumentView;
struct ArrangerIni;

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

// The folder and name of the combined job kept by the quick save.
inline constexpr char16_t kStoredJobFolder[] = u"ZVCJ";
inline constexpr char16_t kStoredJobName[] = u"zvCombinedJob";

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
  int InsertBlankPage(HTREEITEM parent, HTREEITEM* item, uint32_t flags) override;

  const std::u16string& PrinterName() const { return printerName_; }
  void SetPrinterName(const std::u16string& name) { printerName_ = name; }
  const std::u16string& PortName() const { return portName_; }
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

  // ---- The combined-job archive (orlesk_doc_archive.cpp) -----------------
  // Saves the combined job as the tree shows it into "<folder>\<name>"; a
  // failure after the checks shows its message (10051 to 10057).
  bool SaveCombinedJobArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree,
                              const char16_t* caption);
  // Replaces the combined job by the archive's; an archive refused by any
  // check (10052, 10055, 10058, 10059) leaves the open job and CMB_FOLDER
  // as they were. The new nodes come unkeyed: the caller rebuilds the tree.
  bool LoadCombinedJobArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree,
                              const char16_t* caption);
  // The list lines and the records of the tree's top-level items from
  // `first` on (the head first); false when a write fails.
  bool WriteTreeElementFile(CMultiTree* tree, HTREEITEM first, FILE* list, FILE* treeFile, const char16_t* caption);
  // Whole records after the head; the position is at the start afterwards.
  static int CountTreeElementRecords(FILE* file);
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
