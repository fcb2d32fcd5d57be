// The document template's view until the job list view takes its place: a
// view of the form-view base over the UI library's form 101, its tree
// control (1001) bound as the views' multi-select tree, over a document that
// holds an empty combined job and takes no edits yet.
#pragma once

#include <memory>

#include "arrange/app/view_base.h"

namespace zv::arr {

constexpr UINT kJobListForm = 101, kJobListTree = 1001;

class CPlainDocument : public IViewDocument {
 public:
  explicit CPlainDocument(const CDrvUIDll* ui) : job_(ui) {}
  CCombinedJob* GetCombinedJob() override { return &job_; }
  // No edits yet: refused (1).
  int InsertBlankPage(HTREEITEM, HTREEITEM*, uint32_t) override { return 1; }

 private:
  CCombinedJob job_;
};

class CPlainView : public COrleskViewBase {
 public:
  CPlainView(const ArrangerContext& app, IViewDocument* document) : COrleskViewBase(app, document) {}
  UINT GetViewTemplateId() const override { return kJobListForm; }
  bool CanMoveSelection() override { return CanMoveSelectionDefault(); }
  CMultiTree* GetTreeCtrl() override { return tree_.Hwnd() ? &tree_ : nullptr; }
  HTREEITEM GetRootItem() override { return tree_.Hwnd() ? tree_.GetRootItem() : nullptr; }
  // The form as the frame's view (child 59648), the tree bound.
  bool CreateIn(HWND frame);
  // The form's own size (its template's).
  SIZE FormSize() const { return formSize_; }

 private:
  CMultiTree tree_;
  SIZE formSize_{};
};

}  // namespace zv::arr
