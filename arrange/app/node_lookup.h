// Small look-ups over the combined job's nodes and the tree's items shared
// by the document's editing sources.
#pragma once

#include <cstdint>
#include <string>

#include "arrange/engine/job_data.h"
#include "platform/window/treeview.h"

namespace zv::arr {

inline CJobData* JobNodeOf(COrleskData* n) {
  return n && n->GetType() == kJobNode ? static_cast<CJobData*>(n) : nullptr;
}
inline CPageData* PageNodeOf(COrleskData* n) {
  return n && n->GetType() != kJobNode ? static_cast<CPageData*>(n) : nullptr;
}
// The page of the job with the key, or null.
inline CPageData* FindJobPage(const CJobData* j, uint64_t key) {
  for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
    if (p->GetKey() == key) return p;
  return nullptr;
}
// The page before r in its job, or r itself when it is the first.
inline CPageData* PageBeforeOrSelf(const CJobData* j, CPageData* r) {
  for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
    if (p->GetNext() == r) return p;
  return r;
}
inline CPageData* LastJobPage(const CJobData* j) {
  CPageData* last = j->GetFirstPage();
  while (last && last->GetNext()) last = CJobData::Next(last);
  return last;
}
// A new last child of parent (null: a root item) with the text and the
// image as its normal and selected image.
inline HTREEITEM InsertLabelItem(HWND tree, HTREEITEM parent, const std::u16string& text, int image) {
  std::u16string t = text;
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent ? parent : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = t.data();
  ins.item.iImage = ins.item.iSelectedImage = image;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}
inline HTREEITEM TreeItemNext(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

}  // namespace zv::arr
