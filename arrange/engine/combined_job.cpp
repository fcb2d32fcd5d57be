/*
 * Keeps jobs and single pages in one ordered, singly linked list and answers questions about the
 * page sequence they form. A top node is either a job with its own chain of pages or a page
 * standing alone; the page walks step through both as if they were one sequence, and the sheet
 * functions build on those walks. The list owns its nodes and deletes them at its end, while an
 * unlinked node passes to the caller. Nodes have no link back, so a predecessor is found by
 * walking from the front or is handed in by the caller.
 */
#include "arrange/engine/combined_job.h"

#include "arrange/engine/drv_ui_dll.h"

namespace zv::arr {

namespace {

constexpr UINT kCombinedJobNameText = 10016;

// The cast rests on the node's type value alone, so that value must match the real class of the
// object. AsPage takes every node that is not a job as a page.
CJobData* AsJob(COrleskData* n) { return n && n->GetType() == kJobNode ? static_cast<CJobData*>(n) : nullptr; }
CPageData* AsPage(COrleskData* n) { return n && n->GetType() != kJobNode ? static_cast<CPageData*>(n) : nullptr; }

}  // namespace

CCombinedJob::CCombinedJob(const CDrvUIDll* ui) {
  if (ui) name_ = ui->GetString(kCombinedJobNameText);
}

CCombinedJob::~CCombinedJob() {
  while (first_) {
    COrleskData* next = first_->GetNext();
    delete first_;
    first_ = next;
  }
}

// Gives the first match among the top nodes; pages inside jobs are not looked at. `except` lets
// MoveNode leave out the node being moved.
COrleskData* CCombinedJob::FindTop(uint64_t key, const COrleskData* except) const {
  for (COrleskData* n = first_; n; n = n->GetNext())
    if (n != except && n->GetKey() == key) return n;
  return nullptr;
}

void CCombinedJob::LinkBehind(COrleskData* target, COrleskData* node) {
  // The node must take over the target's successor before the target is changed, or the rest of
  // the list would be lost.
  node->SetNext(target->GetNext());
  target->SetNext(node);
}

void CCombinedJob::LinkAtEnd(COrleskData* node) {
  // Drops a link left from an earlier place, which would otherwise pull other nodes in behind.
  node->SetNext(nullptr);
  if (!first_) {
    first_ = node;
    return;
  }
  COrleskData* last = first_;
  while (last->GetNext()) last = last->GetNext();
  last->SetNext(node);
}

// `before` must be the node directly ahead; it is not used when the node is first. The node is
// neither deleted nor taken off the count, which is left to the callers.
void CCombinedJob::UnlinkTop(COrleskData* before, COrleskData* node) {
  if (node == first_)
    first_ = node->GetNext();
  else if (before)
    before->SetNext(node->GetNext());
  node->SetNext(nullptr);
}

// A key that is not found is no error: the node then goes to the end. Success returns the raised
// serial number, which deletions do not lower, so it is not the node count.
int CCombinedJob::InsertNode(uint32_t type, COrleskData* node, uint64_t key, bool toEnd) {
  if (!node) return -3;
  node->SetType(type);
  COrleskData* target = toEnd ? nullptr : FindTop(key);
  if (target)
    LinkBehind(target, node);
  else
    LinkAtEnd(node);
  ++nodeCount_;
  modified_ = 1;
  return static_cast<int>(++serial_);
}

int CCombinedJob::InsertNodeAfterKey(COrleskData* node, uint64_t key) {
  if (!node) return -1;
  // Marks the node as a page, so a job must go through InsertNode with its own type.
  return InsertNode(kPageNode, node, key, false);
}

void CCombinedJob::DeleteNode(uint64_t key) {
  COrleskData* before = nullptr;
  for (COrleskData* n = first_; n; before = n, n = n->GetNext()) {
    if (n->GetKey() != key) continue;
    UnlinkTop(before, n);
    delete n;
    --nodeCount_;
    modified_ = 1;
    // Only the first match is deleted. Leaving here also matters because the loop step would read
    // the deleted node.
    return;
  }
}

COrleskData* CCombinedJob::FindNode(uint64_t key) const { return FindTop(key); }

// Searches in list order, each job's own key before those of its pages, and returns the first
// match.
COrleskData* CCombinedJob::FindNodeDeep(uint64_t key) const {
  for (COrleskData* n = first_; n; n = n->GetNext()) {
    if (n->GetKey() == key) return n;
    if (CJobData* j = AsJob(n))
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
        if (p->GetKey() == key) return p;
  }
  return nullptr;
}

// Compares addresses, not keys, among the top nodes and the pages of jobs.
bool CCombinedJob::ContainsNode(const COrleskData* node) const {
  if (!node) return false;
  for (COrleskData* n = first_; n; n = n->GetNext()) {
    if (n == node) return true;
    if (CJobData* j = AsJob(n); j && j->ContainsPage(node)) return true;
  }
  return false;
}

// Null starts the walk at the first node. A null result means either the end of the list or a node
// that is not a top node.
COrleskData* CCombinedJob::GetNextTopNode(const COrleskData* node) const {
  if (!node) return first_;
  for (COrleskData* n = first_; n; n = n->GetNext())
    if (n == node) return n->GetNext();
  return nullptr;
}

int CCombinedJob::MoveNode(uint64_t key, COrleskData* before, COrleskData* node) {
  if (!before || !node || !first_) return -3;
  // The target is looked up before anything is unlinked, so a missing key leaves the list
  // unchanged. Leaving out the node itself keeps it from being linked behind itself. With A, B, C,
  // moving C to A's key gives A, C, B.
  COrleskData* target = FindTop(key, node);
  if (!target) return -5;
  UnlinkTop(before, node);
  LinkBehind(target, node);
  return 0;
}

int CCombinedJob::MoveNodeToFront(COrleskData* before, COrleskData* node) {
  if (!before || !node || before == node) return -3;
  UnlinkTop(before, node);
  node->SetNext(first_);
  first_ = node;
  return 0;
}

// Takes the node out without deleting it. Only a status is returned, so the caller must already
// hold the pointer, and owns the node until it is linked again.
int CCombinedJob::UnlinkNode(uint64_t key) {
  COrleskData* before = nullptr;
  for (COrleskData* n = first_; n; before = n, n = n->GetNext()) {
    if (n->GetKey() != key) continue;
    UnlinkTop(before, n);
    --nodeCount_;
    return 0;
  }
  return -6;
}

// Unlike InsertNode, a missing key is an error here, and the node stays with the caller.
int CCombinedJob::LinkNodeAfter(COrleskData* node, uint64_t key) {
  if (!node) return -7;
  COrleskData* target = FindTop(key);
  if (!target) return -7;
  LinkBehind(target, node);
  ++nodeCount_;
  ++serial_;
  return 0;
}

int CCombinedJob::LinkNodeAtFront(COrleskData* node) {
  if (!node) return -7;
  node->SetNext(first_);
  first_ = node;
  ++nodeCount_;
  return 0;
}

void CCombinedJob::SetName(const std::u16string& name, bool cutExtension) {
  name_ = name;
  // Cuts only a dot with three characters after it: "plan.doc" becomes "plan", while "plan.docx"
  // is kept whole.
  if (cutExtension && name_.size() >= 4 && name_[name_.size() - 4] == u'.') name_.resize(name_.size() - 4);
  modified_ = 1;
}

CPageData* CCombinedJob::FirstPageOf(COrleskData* node) {
  if (CJobData* j = AsJob(node)) return j->GetFirstPage();
  return AsPage(node);
}

CPageData* CCombinedJob::GetFirstPage() const { return first_ ? FirstPageOf(first_) : nullptr; }

CPageData* CCombinedJob::GetNextPage(const CPageData* page) const {
  if (!page) return nullptr;
  for (COrleskData* n = first_; n; n = n->GetNext()) {
    // A page that is itself a top node is followed by the first page of the next top node. A page
    // inside a job is followed by the next page of that job, and after its last one by the next
    // top node's first page.
    if (n == page) return n->GetNext() ? FirstPageOf(n->GetNext()) : nullptr;
    CJobData* j = AsJob(n);
    if (!j || !j->ContainsPage(page)) continue;
    if (page->GetNext()) return CJobData::Next(page);
    return n->GetNext() ? FirstPageOf(n->GetNext()) : nullptr;
  }
  return nullptr;
}

// Carries the last page seen along the walk, across job borders. The node may also be a job, which
// gives the page ahead of it. Null means that nothing precedes the node or that it is not in the
// list.
CPageData* CCombinedJob::GetPrevPage(const COrleskData* node) const {
  if (!node) return nullptr;
  CPageData* prev = nullptr;
  for (COrleskData* n = first_; n; n = n->GetNext()) {
    if (n == node) return prev;
    if (CJobData* j = AsJob(n)) {
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) {
        if (p == node) return prev;
        prev = p;
      }
    } else {
      prev = AsPage(n);
    }
  }
  return nullptr;
}

int CCombinedJob::GetPageCount() const {
  int count = 0;
  for (COrleskData* n = first_; n; n = n->GetNext())
    count += AsJob(n) ? static_cast<int>(AsJob(n)->GetPageCount()) : 1;
  return count;
}

CJobData* CCombinedJob::FindOwnerJob(const CPageData* page) const {
  for (COrleskData* n = first_; n; n = n->GetNext())
    if (CJobData* j = AsJob(n); j && j->ContainsPage(page)) return j;
  return nullptr;
}

// Steps back to the nearest page at sheet position 0, across job borders if need be; null when
// there is none. Each step walks the list from its front again.
CPageData* CCombinedJob::GetSheetLeadPage(const CPageData* page) const {
  if (!page) return nullptr;
  if (page->GetPagesPerSheet() == 1) return const_cast<CPageData*>(page);
  const CPageData* p = page;
  while (p && p->GetSheetPosition() != 0) p = GetPrevPage(p);
  return const_cast<CPageData*>(p);
}

CPageData* CCombinedJob::GetSheetLastPage(const CPageData* page) const {
  if (!page) return nullptr;
  if (page->GetPagesPerSheet() == 1) return const_cast<CPageData*>(page);
  const CPageData* p = page;
  for (;;) {
    const uint32_t pps = p->GetPagesPerSheet();
    // The last position on a full sheet: 1 for two pages, 3 for four.
    const uint32_t last = pps == 2 ? 1 : pps == 4 ? 3 : 0;
    if (p->GetSheetPosition() == last) break;
    const CPageData* next = GetNextPage(p);
    // A sheet may be only partly filled. With four pages per sheet and positions 0, 1, 0, the walk
    // from the first page stops at position 1.
    if (!next || (next->GetSheetPosition() == 0 && p->GetSheetPosition() != 0)) break;
    p = next;
  }
  return const_cast<CPageData*>(p);
}

CPageData* CCombinedJob::GetPrevSheetLastPage(const CPageData* page) const {
  CPageData* lead = GetSheetLeadPage(page);
  return lead ? GetPrevPage(lead) : nullptr;
}

CPageData* CCombinedJob::GetNextSheetFirstPage(const CPageData* page) const {
  CPageData* last = GetSheetLastPage(page);
  return last ? GetNextPage(last) : nullptr;
}

bool CCombinedJob::SetFourPageOrder(uint32_t order) {
  // Any order other than 2 is taken as 0. The result tells only whether a page changed, not
  // whether a job's own setting did.
  order = order == 2 ? 2 : 0;
  bool changed = false;
  auto page = [&](CPageData* p) {
    if (p->GetPagesPerSheet() == 4 && p->GetLayoutOrder() != order) {
      p->SetLayoutOrder(order);
      changed = true;
    }
  };
  for (COrleskData* n = first_; n; n = n->GetNext()) {
    if (CJobData* j = AsJob(n)) {
      if (j->GetPagesPerSheet() == 4) j->SetFourPageOrder(order);
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) page(p);
    } else {
      page(AsPage(n));
    }
  }
  fourPageOrder_ = order;
  return changed;
}

// Visits the pages in list order and stops at the first one that passes the test; an empty list
// gives false.
bool CCombinedJob::AnyPage(const std::function<bool(const CPageData&)>& test) const {
  for (COrleskData* n = first_; n; n = n->GetNext()) {
    if (CJobData* j = AsJob(n)) {
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
        if (test(*p)) return true;
    } else if (test(*AsPage(n))) {
      return true;
    }
  }
  return false;
}

bool CCombinedJob::HasFourUpPage() const {
  return AnyPage([](const CPageData& p) { return p.GetPagesPerSheet() == 4; });
}

void CCombinedJob::ClearPageFlag2() {
  for (COrleskData* n = first_; n; n = n->GetNext()) {
    n->SetFlags(n->GetFlags() & ~kNodeReselect);
    if (CJobData* j = AsJob(n))
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) p->SetFlags(p->GetFlags() & ~kNodeReselect);
  }
}

bool CCombinedJob::HasMixedDuplex() const {
  // Holds the first page visited, against which the others are compared; one that differs is
  // enough to end the walk.
  const CPageData* first = nullptr;
  return AnyPage([&](const CPageData& p) {
    if (!first) first = &p;
    return p.IsDuplex() != first->IsDuplex();
  });
}

bool CCombinedJob::HasDuplexPage() const {
  return AnyPage([](const CPageData& p) { return p.IsDuplex(); });
}

}  // namespace zv::arr
