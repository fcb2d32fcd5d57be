// A random sequence of the editing a user does in the job list view's tree
// of the combined job (clicks, expansion, moves, drops with any flags and
// targets, drags, attribute changes, blank pages, renames, and adding rows
// of the pool to the combined job or deleting them from the pool) and in the
// layout view (the switch between the views, the setting choices, clicks on
// thumbnails and drops of them, turns, its page commands, the quick save
// and load), run on
// headless views, with the invariants checked after every step: every file a
// node names lies in CMB_FOLDER, every node's key is a live item of the
// tree in the node's place, page counts match the page lists, no combined
// job passes 999 pages, and nothing beside CMB_FOLDER changed in the work
// folder but the files of rows deleted from the pool (and the quick
// archive's folder); the pool's rows show its jobs and pages, every
// remaining pooled job keeps its files and its store-list entry; with the
// layout view shown, its sheet list has one row per sheet and its sheet
// assembly gives every page the sheet, side and slot the job list view's
// sheet-mark walk gives. The operations are a table: each entry takes its
// choices from the
// sequence's source, so a seed or the bytes of a fuzz input replay it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arrange/app/arranger_app.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/layout_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/tests/intake_fake.h"

namespace zv::arr::test {

// Where the sequence's choices come from.
class EditChoices {
 public:
  virtual ~EditChoices() = default;
  // A number below bound (bound at least 1).
  virtual uint32_t Next(uint32_t bound) = 0;
  // True when the source has nothing left (a fuzz input's end).
  virtual bool Done() const = 0;
};

class SeededChoices : public EditChoices {
 public:
  explicit SeededChoices(uint32_t seed) : random_(seed) {}
  uint32_t Next(uint32_t bound) override { return bound <= 1 ? 0 : uint32_t(random_() % bound); }
  bool Done() const override { return false; }

 private:
  std::mt19937 random_;
};

class ByteChoices : public EditChoices {
 public:
  ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Next(uint32_t bound) override {
    if (bound <= 1) return 0;
    uint32_t v = at_ < size_ ? data_[at_] : 0;
    ++at_;
    if (bound > 256 && at_ < size_) v |= uint32_t(data_[at_++]) << 8;
    return v % bound;
  }
  bool Done() const override { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Watches folders for any change of their entries (inotify): a file made,
// removed, renamed, written, truncated or its attributes changed, a watched
// folder itself removed or moved, or events lost. Changed() is true when
// anything happened since Restart() in a folder or file watched (one added
// since, or before: watches are never removed, as removing one waits on the
// kernel), or when the watch cannot vouch for what it watches (no inotify, a
// folder it could not watch, or Untrust(): a link among the entries, whose
// target may change elsewhere). A file watched by itself (AddFile) tells of
// writes and new names made through any of its names, which a folder's watch
// sees only for its own names. Events on the entries of the first folder added
// after Restart whose names start with one of the ignored prefixes do not
// count. Made once for the process (its descriptor is never closed).
class FolderWatch {
 public:
  FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  // Drops what happened so far; the next Add is the first folder.
  void Restart(std::vector<std::string> ignoredPrefixes = {});
  // Watches a folder, before it is read; a file, before its size is taken.
  void Add(const std::string& folder);
  void AddFile(const std::string& file);
  void Untrust() { trusted_ = false; }
  bool Changed();

 private:
  int fd_ = -1;
  int first_ = -1;
  bool trusted_ = false;
  std::vector<std::string> ignored_;
};

class EditSequence {
 public:
  // A frame, a document and a job list view on the started application, a
  // combined job of a few jobs and pages chosen by the source, their files
  // in CMB_FOLDER.
  EditSequence(COrleskApp& app, EditChoices& choices);
  ~EditSequence();
  EditSequence(const EditSequence&) = delete;
  EditSequence& operator=(const EditSequence&) = delete;

  // One operation of the table; false with the operation and the broken
  // invariant when one no longer holds after it.
  bool Step(std::string* failure);
  // The invariants now; false with the first that fails.
  bool Check(std::string* failure);

  struct Operation {
    const char* name;
    void (*run)(EditSequence& s);
  };
  static const std::vector<Operation>& Operations();

  // For the operations.
  EditChoices& choices;
  COrleskDoc& Doc() { return *doc_; }
  COrleskView1& View() { return *view_; }
  // The layout view when it is the one shown, else null.
  COrleskView2* Layout() { return layout_.get(); }
  CMainFrame& Frame() { return *frame_; }
  // The shown view's window and tree.
  HWND ViewWindow() { return layout_ ? layout_->Hwnd() : view_->Hwnd(); }
  CMultiTree& Tree() { return layout_ ? layout_->Tree() : *view_->GetTreeCtrl(); }
  // The other view shown in the frame's pane, made anew for the document.
  void SwitchView();
  // After a change of the model by the document alone: the shown view's
  // marks or sheets again.
  void AfterModelChange();
  // A visible item of the tree (the root included), chosen by the source.
  HTREEITEM AnyItem();
  void Click(HTREEITEM item, UINT flags, bool left);
  // Selects some rows of the job list, chosen by the source.
  void SelectRows();
  // A broken invariant an operation found itself (Step reports it).
  std::string stepFailure;

 private:
  // ---- The pool ----
  // A pooled job as the intake makes it, its files in the work folder and
  // its entry in the store list and store folder; some jobs expanded.
  void AddPooledJob();
  // The pool's invariants: rows, page counts, files and store entries.
  // files: the work folder's regular files, as the check listed them.
  bool CheckPool(const std::vector<std::string>& files, std::string* why) const;
  std::vector<std::string> PooledFiles(const CJobData* j) const;
  const spl::JobStore* jobStore_;
  std::vector<std::string> poolFiles_, storeEntries_;
  int pooled_ = 0;

  // Everything in the work folder beside CMB_FOLDER and the quick
  // archive's folder, with sizes, sorted; regular: the folder's own regular
  // files (not those of its subfolders), sorted. watch: the folders listed
  // are watched from before their reading (see FolderWatch).
  std::vector<std::string> OutsideFiles(std::vector<std::string>* regular = nullptr,
                                        FolderWatch* watch = nullptr) const;
  bool CheckSheets(std::string* failure);
  // CMB_FOLDER's names, sorted; regular: those of regular files, sorted.
  std::vector<std::string> CmbFiles(std::vector<std::string>* regular = nullptr, FolderWatch* watch = nullptr) const;
  // The two folders' listings brought up to date: listed again only when
  // their watch saw a change since they were listed (or cannot vouch for
  // them). keepOld: CMB_FOLDER's listing replaced is kept as cmbBefore_.
  void RefreshCmb(bool keepOld);
  void RefreshOutside();

  COrleskApp& app_;
  FakeStore store_;
  bool running_ = true;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<COrleskDoc> doc_;
  std::unique_ptr<COrleskView1> view_;
  std::unique_ptr<COrleskView2> layout_;
  std::unique_ptr<LayoutViewOperations> quick_;
  std::filesystem::path workFolder_, cmbFolder_, quickFolder_, tagFile_;  // tagFile_: the store list's host path
  std::vector<std::string> outside_;
  // The folders as last listed, each with its watch: a listing stands while
  // its watch has seen nothing happen in the folders it read.
  FolderWatch* cmbWatch_ = nullptr;
  FolderWatch* outsideWatch_ = nullptr;
  std::vector<std::string> cmbList_, cmbRegular_;          // CMB_FOLDER's names and regular files, sorted
  std::vector<std::string> outsideList_, outsideRegular_;  // OutsideFiles' two lists
  std::vector<std::string> cmbBefore_;  // CMB_FOLDER's names before the step, when the step changed it
  bool cmbBeforeKept_ = false;          // cmbBefore_ holds them (else cmbList_ is still the folder before)
  bool inStep_ = false;
  bool checked_ = false;                // a check has run (a first check outside a step has no folder before)
  int files_ = 0;
};

}  // namespace zv::arr::test
