// Drops in the views' trees: which move each dragged item makes (a node
// along the top level, a page inside its job, out of it, into another job),
// the change of the combined job, and the tree mirrored by a new item for
// each moved node in place of its old one (re-keying). The insert key
// starts as the target and follows each moved node, so the dragged items
// keep their order behind the target.
#include "arrange/app/node_lookup.h"
#include "arrange/app/orlesk_doc.h"

namespace zv::arr {

namespace {

// Carries out a drop by moving nodes in the combined job and then rebuilding their tree items.
// DropSelection turns the selection into keys and picks a move for each from where the item and
// the current target sit. The page moves change the job's lists first, may let the page adopt its
// neighbour's settings, then insert a new item and call Rekey, which removes the old one. The
// flags of the drop are kept in dropFlags, which the moves read, so DropSelection must set it
// beforehand. tree_ is set by a move while it updates the tree and cleared when it succeeds.
bool HasChildItems(const CMultiTree* tree, HTREEITEM item) { return item && TreeItemNext(tree->Hwnd(), item, TVGN_CHILD); }

// A page back into its job where it was, after a failed link.
void RelinkPage(CJobData* j, CPageData* page, CPageData* before) {
  // A page recorded as its own predecessor was the first one and goes to the front. The front is
  // also the fallback when linking behind the old predecessor fails, so that the page still has a
  // place in its job.
  if (before && before != page && j->LinkPageAfter(page, before->GetKey()) == 0) return;
  j->LinkPageAtFront(page);
}

}  // namespace

// The new item already exists when this runs. The old item has to be found through the old key, so
// it is deleted before the key is replaced; key 0 means there is no old item. Moving insertKey on
// is what keeps the order: A and B dropped behind T give T, A, and then B behind A rather than
// behind T.
void COrleskDoc::Rekey(COrleskData* node, HTREEITEM item, uint64_t* insertKey) {
  if (node->GetKey()) SendMessageW(tree_->Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(ItemOf(node->GetKey())));
  node->SetKey(KeyOf(item));
  node->SetFlags(node->GetFlags() | kNodeReselect);
  *insertKey = KeyOf(item);
}

bool COrleskDoc::IsJobEnd(uint64_t key) const {
  if (!(dropFlags & kDropAdopt)) return false;
  CPageData* l = PageNodeOf(job_->FindNodeDeep(key));
  // The key must belong to a page inside a job: one found at the top level is ruled out, and so is
  // a page with another behind it. Without kDropAdopt the end of a job is treated like any other
  // place in it.
  if (!l || job_->FindNode(key)) return false;
  CJobData* owner = job_->FindOwnerJob(l);
  return owner && !l->GetNext();
}

int COrleskDoc::LinkIntoJob(CCombinedJob* job, CJobData* g, CPageData* page, uint64_t k, bool end, HTREEITEM* item) {
  int e;
  // The key of the job itself means its front. The item is written just on success, so callers
  // must test the result before using it.
  if (k == g->GetKey()) {
    e = g->LinkPageAtFront(page);
    if (e == 0) *item = InsertItem(ItemOf(g->GetKey()), TVI_FIRST, page);
  } else if (end) {
    // Behind the end of the job: a page node of its own right behind it.
    e = job->LinkNodeAfter(page, g->GetKey());
    // The insert key will next name this top-level item, so dragged items after this one follow it
    // at the top level instead of entering the job.
    if (e == 0) *item = InsertItem(tree_->GetRootItem(), ItemOf(g->GetKey()), page);
  } else {
    e = g->LinkPageAfter(page, k);
    if (e == 0) *item = InsertItem(ItemOf(g->GetKey()), ItemOf(k), page);
  }
  return e;
}

void COrleskDoc::AdoptInJob(CJobData* g, uint64_t k, CPageData* page) {
  if (!(dropFlags & kDropAdopt)) return;
  // When k is not the key of a page in g, as with a drop on the job itself, nothing is adopted. A
  // page put behind the end of the job still adopts from the job's last page.
  if (CPageData* neighbour = FindJobPage(g, k); neighbour && neighbour != page)
    AdoptNeighbourSettings(dropFlags, neighbour, page);
}

int COrleskDoc::DropSelection(CMultiTree* tree, HTREEITEM target, uint32_t flags) {
  if (!tree || !tree->Hwnd() || !target || !job_) return -1;
  // Stored for the moves below, which take no flags of their own.
  dropFlags = flags;
  std::vector<HTREEITEM> items;
  tree->GetSelectedItems(&items);
  const HTREEITEM root = tree->GetRootItem();
  // A target inside the dragged selection refuses the drop as a whole.
  if (tree->GetItemState(target, TVIS_SELECTED) & TVIS_SELECTED) return kDropRefused;
  // A target whose parent job is being dragged is refused too, since it would move along with the
  // selection.
  const HTREEITEM targetParent = tree->GetParentItem(target);
  if (targetParent && targetParent != root && (tree->GetItemState(targetParent, TVIS_SELECTED) & TVIS_SELECTED))
    return kDropRefused;
  if (items.empty()) return -1;
  // Moves replace tree items, so the selection is held as keys and the handles are looked up anew
  // in each round.
  std::vector<uint64_t> keys;
  for (HTREEITEM i : items)
    if (i != root) keys.push_back(KeyOf(i));
  DropPagesOfListedJobs(&keys);
  CCombinedJob* job = job_.get();
  uint64_t insertKey = KeyOf(target);
  int result = -1;
  bool applicable = false;
  for (uint64_t key : keys) {
    // Looked up again for each key because insertKey has moved on to the item placed last.
    const HTREEITEM D = ItemOf(key), T = ItemOf(insertKey);
    const HTREEITEM S = tree->GetParentItem(D), P = tree->GetParentItem(T);
    if (COrleskData* n = job->FindNode(key)) {
      applicable = true;
      CJobData* j = JobNodeOf(n);
      int r = -1;
      // A drop on the root means the front. Once one node has been placed there, insertKey names
      // its item, so the following ones go behind it.
      if (T == root) {
        if (job->GetFirstNode() == n) break;
        r = j ? MoveJobToFront(tree, job, &insertKey, j) : MovePageNodeToFront(tree, job, &insertKey, PageNodeOf(n));
      } else if (S == P) {
        // Both are at the top level. An expanded target job takes the dragged node in, as its
        // pages are what is seen below it; a collapsed job or a single page gets the node behind
        // it.
        if (HasChildItems(tree, T) && (tree->GetItemState(T, TVIS_EXPANDED) & TVIS_EXPANDED))
          r = HasChildItems(tree, D) ? MergeJobPages(tree, job, KeyOf(T), key, &insertKey)
                                   : MovePageNodeIntoJob(tree, job, KeyOf(T), key, &insertKey);
        else
          r = j ? MoveJobAfter(tree, job, &insertKey, j) : MovePageNodeAfter(tree, job, &insertKey, PageNodeOf(n));
      } else if (P && P != root) {
        // The target is a page inside a job, so the node goes into that job: a job hands over its
        // pages, a page goes in by itself.
        r = HasChildItems(tree, D) ? MergeJobPages(tree, job, KeyOf(P), key, &insertKey)
                                 : MovePageNodeIntoJob(tree, job, KeyOf(P), key, &insertKey);
      }
      result = r;
      continue;
    }
    // From here on the key must be a page whose parent item is a job; other keys are skipped and
    // don't count as applicable.
    if (!S || S == root || !JobNodeOf(job->FindNode(KeyOf(S)))) continue;
    applicable = true;
    // The order of the tests matters. The page's own job is itself a child of the root, so T == S
    // has to be asked before P == root; otherwise a drop on the own job would take the page out of
    // it.
    if (P == S)
      result = MovePageAfterInJob(tree, job, KeyOf(S), key, &insertKey);
    else if (T == S)
      result = MovePageToJobFront(tree, job, KeyOf(S), key, &insertKey);
    else if (P == root)
      result = HasChildItems(tree, T) && (tree->GetItemState(T, TVIS_EXPANDED) & TVIS_EXPANDED)
                   ? MovePageToOtherJob(tree, job, KeyOf(S), KeyOf(T), key, &insertKey)
                   : MovePageOutAfter(tree, job, KeyOf(S), key, &insertKey);
    else if (T == root)
      result = MovePageOutToFront(tree, job, KeyOf(S), key, &insertKey);
    else if (P)
      result = MovePageToOtherJob(tree, job, KeyOf(S), KeyOf(P), key, &insertKey);
  }
  // No key fitted a move, which is reported as a refusal rather than as a failed move.
  if (!applicable) return kDropRefused;
  if (result == 0) job->SetModified(true);
  return result;
}

int COrleskDoc::MovePageNodeAfter(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CPageData* n) {
  if (!tree || !job || !insertKey || !*insertKey || !n) return -1;
  // The job is changed first, and a failure returns before the tree is touched, so both still
  // agree.
  const int r = job->MoveNode(*insertKey, GetPrevTopNode(job, n), n);
  if (r != 0) return r;
  tree_ = tree;
  // Adoption needs a page as the target; behind a job the page keeps its settings.
  if (dropFlags & kDropAdopt)
    if (CPageData* neighbour = PageNodeOf(job->FindNode(*insertKey))) AdoptNeighbourSettings(dropFlags, neighbour, n);
  // InsertItem is evaluated before Rekey runs, so it still sees the old target key.
  Rekey(n, InsertItem(tree->GetRootItem(), ItemOf(*insertKey), n), insertKey);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MovePageNodeToFront(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CPageData* n) {
  if (!tree || !job || !insertKey || !*insertKey || !n) return -1;
  // Noted before the move, while the node still has its old place. MoveNodeToFront needs it to
  // unlink the node, and the adoption below uses it.
  COrleskData* before = GetPrevTopNode(job, n);
  const int r = job->MoveNodeToFront(before, n);
  if (r != 0) return r;
  tree_ = tree;
  if (dropFlags & kDropAdopt) {
    CJobData* bj = JobNodeOf(before);
    // The neighbour is what stood before the page until now, a job being represented by its first
    // page. With kAdoptFromNext, AdoptNeighbourSettings prefers the page now behind it.
    CPageData* neighbour = bj ? bj->GetFirstPage() : PageNodeOf(before);
    if (neighbour) AdoptNeighbourSettings(dropFlags, neighbour, n);
  }
  Rekey(n, InsertItem(tree->GetRootItem(), TVI_FIRST, n), insertKey);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MovePageAfterInJob(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey,
                                   uint64_t* insertKey) {
  if (!tree || !job || !insertKey || !*insertKey) return -1;
  CJobData* j = JobNodeOf(job->FindNode(jobKey));
  CPageData* r = j && j->GetFirstPage() ? FindJobPage(j, pageKey) : nullptr;
  if (!r) return -1;
  const int e = j->MovePage(PageBeforeOrSelf(j, r), r, *insertKey);
  if (e != 0) return e;
  tree_ = tree;
  // Comes after the move, because with kAdoptFromNext the page behind r in its new place is asked
  // for.
  if (dropFlags & kDropAdopt)
    if (CPageData* neighbour = FindJobPage(j, *insertKey)) AdoptNeighbourSettings(dropFlags, neighbour, r);
  Rekey(r, InsertItem(ItemOf(j->GetKey()), ItemOf(*insertKey), r), insertKey);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MovePageToJobFront(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey,
                                   uint64_t* insertKey) {
  if (!tree || !job || !insertKey || !*insertKey) return -1;
  CJobData* j = JobNodeOf(job->FindNode(jobKey));
  if (!j || !j->GetFirstPage()) return -1;
  // Refused while the job's first page is itself selected. A selection of pages 1 and 3 dropped on
  // their own job therefore moves neither: page 1 stays first and selected, so page 3 is refused
  // too.
  if (tree->GetItemState(ItemOf(j->GetFirstPage()->GetKey()), TVIS_SELECTED) & TVIS_SELECTED) return -1;
  CPageData* r = FindJobPage(j, pageKey);
  if (!r) return -1;
  // No settings are adopted here; the page keeps its own at the front of the job.
  const int e = j->MovePageToFront(PageBeforeOrSelf(j, r), r);
  if (e != 0) return e;
  tree_ = tree;
  Rekey(r, InsertItem(ItemOf(j->GetKey()), TVI_FIRST, r), insertKey);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MovePageOutAfter(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey,
                                 uint64_t* insertKey) {
  if (!tree || !job || !insertKey || !*insertKey) return -1;
  CJobData* j = JobNodeOf(job->FindNode(jobKey));
  CPageData* r = j ? FindJobPage(j, pageKey) : nullptr;
  // Page and target are both checked before unlinking, so a bad key can't leave the page outside
  // the lists.
  if (!r || !job->FindNode(*insertKey)) return -1;
  // Must be noted before the unlinking; RelinkPage needs it to restore the old place.
  CPageData* before = PageBeforeOrSelf(j, r);
  int e = j->UnlinkPage(pageKey);
  if (e != 0) return e;
  e = job->LinkNodeAfter(r, *insertKey);
  if (e != 0) {
    RelinkPage(j, r, before);
    return e;
  }
  tree_ = tree;
  if (dropFlags & kDropAdopt)
    if (CPageData* neighbour = PageNodeOf(job->FindNode(*insertKey))) AdoptNeighbourSettings(dropFlags, neighbour, r);
  const HTREEITEM k = ItemOf(*insertKey);
  // The parent is taken from the target's item, so the new item lands on the same level right
  // behind it.
  Rekey(r, InsertItem(tree->GetParentItem(k), k, r), insertKey);
  j->SetFlags(j->GetFlags() | kNodeReceivedDrop);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MovePageOutToFront(CMultiTree* tree, CCombinedJob* job, uint64_t jobKey, uint64_t pageKey,
                                   uint64_t* insertKey) {
  if (!tree || !job || !insertKey || !*insertKey) return -1;
  CJobData* j = JobNodeOf(job->FindNode(jobKey));
  CPageData* r = j ? FindJobPage(j, pageKey) : nullptr;
  // The first page of the combined job before the move, as afterwards it would be r. If r was
  // already that page, there is no neighbour to adopt from.
  CPageData* first = job->GetFirstPage();
  if (!r || !first) return -1;
  int e = j->UnlinkPage(pageKey);
  if (e != 0) return e;
  e = job->LinkNodeAtFront(r);
  if (e != 0) return e;
  tree_ = tree;
  if ((dropFlags & kDropAdopt) && first != r) AdoptNeighbourSettings(dropFlags, first, r);
  Rekey(r, InsertItem(tree->GetRootItem(), TVI_FIRST, r), insertKey);
  j->SetFlags(j->GetFlags() | kNodeReceivedDrop);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MovePageToOtherJob(CMultiTree* tree, CCombinedJob* job, uint64_t sourceKey, uint64_t targetKey,
                                   uint64_t pageKey, uint64_t* insertKey) {
  if (!tree || !job || !insertKey || !*insertKey) return -1;
  CJobData* s = JobNodeOf(job->FindNode(sourceKey));
  CJobData* g = JobNodeOf(job->FindNode(targetKey));
  CPageData* h = s ? FindJobPage(s, pageKey) : nullptr;
  if (!g || !h || s == g) return -1;
  const uint64_t k = *insertKey;
  // Asked before anything is unlinked, while the lists still show the target page as the last of
  // its job.
  const bool end = IsJobEnd(k);
  if (end) {
    CPageData* l = PageNodeOf(job->FindNodeDeep(k));
    CPageData* after = job->GetNextPage(l);
    // The drop falls between the target job and the source job right behind it. If the page
    // matches the target job's last page in duplex, pages per sheet and paper size, it goes to the
    // front of its own job instead of becoming a separate node.
    if (after && job->FindOwnerJob(after) == s && h->GetDuplex() == l->GetDuplex() &&
        h->GetPagesPerSheet() == l->GetPagesPerSheet() && h->GetPaperSize() == l->GetPaperSize()) {
      // A local key, so the caller's insertKey stays at the target and later items are still
      // placed from there.
      uint64_t own = s->GetKey();
      return MovePageToJobFront(tree, job, s->GetKey(), pageKey, &own);
    }
  }
  CPageData* before = PageBeforeOrSelf(s, h);
  int e = s->UnlinkPage(pageKey);
  if (e != 0) return e;
  tree_ = tree;
  HTREEITEM item = nullptr;
  e = LinkIntoJob(job, g, h, k, end, &item);
  if (e != 0) {
    // The page goes back to its source job, and no item has been inserted, so the tree needs no
    // repair.
    RelinkPage(s, h, before);
    tree_ = nullptr;
    return e;
  }
  AdoptInJob(g, k, h);
  Rekey(h, item, insertKey);
  s->SetFlags(s->GetFlags() | kNodeReceivedDrop);
  // At the end of the job the page was placed behind g rather than in it, so just the source job
  // is marked.
  if (!end) g->SetFlags(g->GetFlags() | kNodeReceivedDrop);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MovePageNodeIntoJob(CMultiTree* tree, CCombinedJob* job, uint64_t targetKey, uint64_t nodeKey,
                                    uint64_t* insertKey) {
  if (!tree || !job || !insertKey || !*insertKey) return -1;
  CPageData* f = PageNodeOf(job->FindNode(nodeKey));
  CJobData* g = JobNodeOf(job->FindNode(targetKey));
  if (!f || !g) return -1;
  const uint64_t k = *insertKey;
  const bool end = IsJobEnd(k);
  // Noted while the page is still linked; afterwards its old place could not be found for the way
  // back.
  COrleskData* before = GetPrevTopNode(job, f);
  int e = job->UnlinkNode(nodeKey);
  if (e != 0) return e;
  tree_ = tree;
  HTREEITEM item = nullptr;
  e = LinkIntoJob(job, g, f, k, end, &item);
  if (e != 0) {
    // Back at the top level where it was.
    if (before == f || job->LinkNodeAfter(f, before->GetKey()) != 0) job->LinkNodeAtFront(f);
    tree_ = nullptr;
    return e;
  }
  // Uses k, the target as it was on entry, and runs before Rekey moves the insert key on to the
  // new item.
  AdoptInJob(g, k, f);
  Rekey(f, item, insertKey);
  if (!end) g->SetFlags(g->GetFlags() | kNodeReceivedDrop);
  tree_ = nullptr;
  return 0;
}

}  // namespace zv::arr
