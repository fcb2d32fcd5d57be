// A random sequence of the editing a user does in the job list view's tree
// of the combined job (clicks, expansion, moves, drops with any flags and
// targets, drags, attribute changes, blank pages, renames, and thumbnail
// drops in a layout view that takes the frame's pane for the step), run on a
// headless view, with the invariants checked after every step: every file a
// node names lies in CMB_FOLDER, every node's key is a live item of the
// tree in the node's place, page counts match the page lists, no combined
// job passes 999 pages, and nothing beside CMB_FOLDER changed in the work
// folder. The operations are a table: each entry takes its choices from the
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
  CMultiTree& Tree() { return *view_->GetTreeCtrl(); }
  // A visible item of the tree (the root included), chosen by the source.
  HTREEITEM AnyItem();
  void Click(HTREEITEM item, UINT flags, bool left);
  // The frame's pane handed to a layout view on the same document for f,
  // then back to the job list view, whose tree is built again.
  void WithLayoutView(const std::function<void(COrleskView2&)>& f);
  // A broken invariant an operation found itself (Step reports it).
  std::string stepFailure;

 private:
  std::vector<std::string> OutsideFiles() const;
  std::vector<std::string> CmbFiles() const;

  const ArrangerContext* context_ = nullptr;
  FakeStore store_;
  bool running_ = true;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<COrleskDoc> doc_;
  std::unique_ptr<COrleskView1> view_;
  std::filesystem::path workFolder_, cmbFolder_;
  std::vector<std::string> outside_;
  std::vector<std::string> cmbBefore_;  // CMB_FOLDER's names before the step, sorted
  int files_ = 0;
};

}  // namespace zv::arr::test
