/*
 * Mirrors a combined job in a tree control and writes the key of each new item back into its node.
 * A rebuild deletes the old items, so item handles kept from before it must not be used
 * afterwards.
 */
#include "arrange/app/document_view.h"

#include "arrange/app/node_lookup.h"
#include "arrange/app/orlesk_doc.h"
#include "platform/window/treeview.h"

namespace zv::arr {

void ShowCombinedJobTree(CMultiTree* tree, CCombinedJob* job) {
  if (!tree || !tree->Hwnd() || !job) return;
  const HWND h = tree->Hwnd();
  SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  const HTREEITEM root = InsertLabelItem(h, nullptr, job->GetName(), 0);
  // Stored before the null check, so that the job does not keep the key of a deleted root when the
  // insertion fails.
  job->SetTreeRoot(KeyOf(root));
  if (!root) return;
  auto show = [&](COrleskData* node, HTREEITEM parent) {
    const HTREEITEM item = InsertLabelItem(h, parent, node->GetName(), COrleskDoc::ImageOf(node));
    node->SetKey(KeyOf(item));
    // Set as an item state because several items may be selected at once; TVM_SELECTITEM would
    // leave only one.
    if (node->IsSelected()) tree->SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    return item;
  };
  int n = 0;
  for (COrleskData* node = job->GetFirstNode(); node && n < job->GetNodeCount(); node = node->GetNext(), ++n) {
    const HTREEITEM item = show(node, root);
    if (node->GetType() != kJobNode) continue;
    for (CPageData* p = static_cast<CJobData*>(node)->GetFirstPage(); p; p = CJobData::Next(p)) show(p, item);
    // Done after the pages are in, since an item without children cannot be expanded.
    if (node->GetFlags() & kNodeExpanded) SendMessageW(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  }
  SendMessageW(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
}

}  // namespace zv::arr
