// The active view as the document's file commands use it: its window (the
// owner of their dialogs), the tree control that shows the combined job (the
// job list view's 1001, the layout view's 1003) and the rebuild of that tree
// from the combined job.
#pragma once

#include "arrange/app/multi_tree.h"
#include "arrange/engine/combined_job.h"
#include "platform/window/window.h"

namespace zv::arr {

constexpr int kJobListTreeId = 1001, kLayoutTreeId = 1003;

class IDocumentView {
 public:
  virtual ~IDocumentView() = default;
  virtual HWND ViewWindow() const = 0;
  // The view's tree control with that id, null when it has none.
  virtual CMultiTree* TreeControl(int id) = 0;
  // The whole tree made anew from the combined job.
  virtual void RebuildCombinedJobTree() = 0;
  // The layout view's page list back to its start (after an open).
  virtual void ResetPageList() {}
  // The document changed under the view (after an open).
  virtual void OnDocumentChanged() {}
};

// The one builder of a combined job's tree (the job list view's and the
// document's without a view): deletes every item of the tree and shows the
// combined job: a root item with its name (kept as the job's tree root), an
// item per top-level node (as many as the job's node count) and, under a
// job's item, one per page; every node keyed by its item and its item
// selected when the node is, a job expanded when its node flag 0x20 is set,
// the root expanded.
void ShowCombinedJobTree(CMultiTree* tree, CCombinedJob* job);

}  // namespace zv::arr
