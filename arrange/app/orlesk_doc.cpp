/*
 * Keeps the combined job's linked lists of jobs and pages in step with the tree control that shows
 * them. A node's key is the handle of its tree item, so code that replaces an item must store the
 * new key in the node. Moves relink the lists and either patch two items in place or return 1,
 * leaving the tree to RebuildTree, which reads selection and expansion back from the node flags.
 * Drops relink and update the items themselves. The tree_ member holds the control just for the
 * length of one call, and the helpers that use it rely on their caller having set it.
 */
#include "arrange/app/orlesk_doc.h"

#include <algorithm>

#include "arrange/app/arranger_app.h"

namespace zv::arr {

namespace {

constexpr UINT kSelectedFocused = TVIS_SELECTED | TVIS_FOCUSED;

CJobData* AsJob(COrleskData* n) { return n && n->GetType() == kJobNode ? static_cast<CJobData*>(n) : nullptr; }

HTREEITEM Child(HWND tree, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}

// Writes the chosen parts of the node's label into an existing item. The name is copied because
// the item structure takes a writable pointer; the copy has to live until SendMessageW returns.
void SetItemTextImage(HWND tree, HTREEITEM item, const COrleskData* node, bool text, bool image) {
  std::u16string name = node->GetName();
  TVITEMW it{};
  it.mask = TVIF_HANDLE | (text ? TVIF_TEXT : 0) | (image ? TVIF_IMAGE | TVIF_SELECTEDIMAGE : 0);
  it.hItem = item;
  it.pszText = name.data();
  it.iImage = it.iSelectedImage = COrleskDoc::ImageOf(node);
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// Key 0 means the node has no item yet, so nothing is sent.
void DeleteTreeItem(HWND tree, uint64_t key) {
  if (key) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(ItemOf(key)));
}

// The page before r in j's list (null when r is first or not in it).
CPageData* PageBefore(const CJobData* j, const CPageData* r) {
  for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
    if (p->GetNext() == r) return p;
  return nullptr;
}

CPageData* PageOfKey(const CJobData* j, uint64_t key) {
  for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
    if (p->GetKey() == key) return p;
  return nullptr;
}

}  // namespace

COrleskDoc::COrleskDoc(const ArrangerContext& app, ArrangerIni* ini) : app_(app), ini_(ini) {}

COrleskDoc::~COrleskDoc() = default;

// The pool is created once and survives later new documents, so pointers to it, such as the one
// the main loop holds, stay valid. The combined job is replaced each time.
bool COrleskDoc::OnNewDocument() {
  if (!pool_) pool_ = std::make_unique<CPooledJob>();
  job_ = std::make_unique<CCombinedJob>(app_.ui);
  return true;
}


// Index into the tree's image list: jobs use 1, or 3 in colour mode 1; pages use 2, or 4 in colour
// mode 1. A null node gets 0.
int COrleskDoc::ImageOf(const COrleskData* node) {
  if (!node) return 0;
  if (node->GetType() == kJobNode) return static_cast<const CJobData*>(node)->GetColorMode() == 1 ? 3 : 1;
  return static_cast<const CPageData*>(node)->GetColorMode() == 1 ? 4 : 2;
}

CJobData* COrleskDoc::JobOf(uint64_t key) const { return job_ ? AsJob(job_->FindNode(key)) : nullptr; }

// Yields 0 when tree_ is not set, so outside a call that set it each item looks unselected and
// collapsed.
UINT COrleskDoc::StateOf(HTREEITEM item, UINT mask) const {
  return tree_ && item ? tree_->GetItemState(item, mask) & mask : 0;
}

// ---- Moves -----------------------------------------------------------------

int COrleskDoc::MoveNode(uint64_t jobKey, uint64_t itemKey, uint32_t flags, CMultiTree* tree) {
  // Each exit below resets tree_ to null, so no later call can reach a control through a stale
  // pointer. The direction flags are tested one by one: with several set, each move runs and the
  // last one's result is returned.
  tree_ = nullptr;
  if (!itemKey || !tree || !job_) return 0;
  tree_ = tree;
  int result = 0;
  if (flags & kMoveTopLevel) {
    COrleskData* p = job_->FindNode(itemKey);
    if (!p) return tree_ = nullptr, 0;
    if (flags & kMoveUp) result = MoveTopNodeUp(p);
    if (flags & kMoveDown) result = MoveTopNodeDown(p);
    if (flags & kMoveFirst) result = MoveTopNodeFirst(p);
    if (flags & kMoveLast) result = MoveTopNodeLast(p);
  } else {
    CJobData* j = JobOf(jobKey);
    CPageData* r = j && j->GetFirstPage() ? PageOfKey(j, itemKey) : nullptr;
    if (!r) return tree_ = nullptr, 0;
    if (flags & kMoveUp) result = MovePageUp(j, r);
    if (flags & kMoveDown) result = MovePageDown(j, r);
    if (flags & kMoveFirst) result = MovePageFirst(j, r);
    if (flags & kMoveLast) result = MovePageLast(j, r);
  }
  tree_ = nullptr;
  return result;
}

// Returns 1 when the list changed and the tree still shows the old order, 0 when p was already
// first. The selected mark is set even then, so RebuildTree selects the node again in either case.
int COrleskDoc::MoveTopNodeUp(COrleskData* p) {
  p->SetSelected(true);
  p->SetFlags(p->GetFlags() | StateOf(ItemOf(p->GetKey()), TVIS_EXPANDED));
  COrleskData* head = job_->GetFirstNode();
  if (p == head) return 0;
  COrleskData* q = GetPrevInList(head, p);
  // With q at the head there is no predecessor and GetPrevInList hands back q itself; r is then
  // not used. Moving B in A, B, C: A's next becomes C, B's next becomes A, and B becomes the head,
  // giving B, A, C.
  COrleskData* r = GetPrevInList(head, q);
  q->SetNext(p->GetNext());
  p->SetNext(q);
  if (q == head)
    job_->SetFirstNode(p);
  else
    r->SetNext(p);
  return 1;
}

int COrleskDoc::MoveTopNodeDown(COrleskData* p) {
  p->SetSelected(true);
  p->SetFlags(p->GetFlags() | StateOf(ItemOf(p->GetKey()), TVIS_EXPANDED));
  COrleskData* q = p->GetNext();
  if (!q) return 0;
  COrleskData* head = job_->GetFirstNode();
  // The head has no predecessor to relink, so the list's first pointer changes instead: moving A
  // in A, B, C gives B, A, C.
  if (p == head) {
    p->SetNext(q->GetNext());
    q->SetNext(p);
    job_->SetFirstNode(q);
  } else {
    COrleskData* r = GetPrevInList(head, p);
    r->SetNext(q);
    p->SetNext(q->GetNext());
    q->SetNext(p);
  }
  return 1;
}

int COrleskDoc::MoveTopNodeFirst(COrleskData* p) {
  p->SetSelected(true);
  COrleskData* head = job_->GetFirstNode();
  if (p == head) return 0;
  // p is unlinked through its predecessor before its own next pointer is overwritten; the other
  // order would lose the rest of the list.
  GetPrevInList(head, p)->SetNext(p->GetNext());
  p->SetNext(head);
  job_->SetFirstNode(p);
  return 1;
}

int COrleskDoc::MoveTopNodeLast(COrleskData* p) {
  p->SetSelected(true);
  if (!p->GetNext()) return 0;
  COrleskData* head = job_->GetFirstNode();
  if (p == head)
    job_->SetFirstNode(p->GetNext());
  else
    GetPrevInList(head, p)->SetNext(p->GetNext());
  // The end is looked up after p has left the list, so the walk cannot find p itself.
  COrleskData* last = job_->GetFirstNode();
  while (last->GetNext()) last = last->GetNext();
  last->SetNext(p);
  // p still points at its old successor; without this the list would become a ring.
  p->SetNext(nullptr);
  return 1;
}

int COrleskDoc::MovePageUp(CJobData* j, CPageData* r) {
  if (j->IsSelected()) {
    // The job itself moved with this command: the page is reselected after
    // the rebuild, in its place.
    r->SetFlags(r->GetFlags() | kNodeReselect);
    return 1;
  }
  // From here the move is complete in itself: the list is relinked, SwapTreeItems corrects the two
  // items, and 0 is returned even though the order changed.
  r->SetSelected(true);
  if (r == j->GetFirstPage()) return 0;
  CPageData* s = PageBefore(j, r);
  // Null when s is the first page; the branch below then sets the job's first page and leaves t
  // alone.
  CPageData* t = PageBefore(j, s);
  s->SetNext(r->GetNext());
  r->SetNext(s);
  if (s == j->GetFirstPage())
    j->SetFirstPage(r);
  else
    t->SetNext(r);
  SwapTreeItems(r, s);
  return 0;
}

int COrleskDoc::MovePageDown(CJobData* j, CPageData* r) {
  // When the job's own item is selected, the page keeps its place within the job and is just
  // marked for RebuildTree to select again.
  if (StateOf(ItemOf(j->GetKey()), TVIS_SELECTED)) {
    r->SetFlags(r->GetFlags() | kNodeReselect);
    return 0;
  }
  r->SetSelected(true);
  CPageData* n = CJobData::Next(r);
  if (!n) return 0;
  if (r == j->GetFirstPage()) {
    r->SetNext(n->GetNext());
    n->SetNext(r);
    j->SetFirstPage(n);
  } else {
    PageBefore(j, r)->SetNext(n);
    r->SetNext(n->GetNext());
    n->SetNext(r);
  }
  SwapTreeItems(r, n);
  return 0;
}

// Unlike a step up or down, this may shift many items, so it returns 1 and leaves the items
// untouched.
int COrleskDoc::MovePageFirst(CJobData* j, CPageData* r) {
  r->SetSelected(true);
  CPageData* first = j->GetFirstPage();
  if (r == first) return 0;
  PageBefore(j, r)->SetNext(r->GetNext());
  r->SetNext(first);
  j->SetFirstPage(r);
  return 1;
}

int COrleskDoc::MovePageLast(CJobData* j, CPageData* r) {
  const UINT state = StateOf(ItemOf(j->GetKey()), TVIS_SELECTED | TVIS_EXPANDED);
  j->SetFlags(j->GetFlags() | state);
  if (state & TVIS_SELECTED) {
    r->SetFlags(r->GetFlags() | kNodeReselect);
    r->SetSelected(true);
    return 1;
  }
  r->SetSelected(true);
  CPageData* next = CJobData::Next(r);
  // A page that is already last still returns 1, whereas MovePageFirst returns 0 for a page
  // already first.
  if (!next) return 1;
  if (r == j->GetFirstPage())
    j->SetFirstPage(next);
  else
    PageBefore(j, r)->SetNext(next);
  CPageData* last = next;
  while (last->GetNext()) last = CJobData::Next(last);
  last->SetNext(r);
  r->SetNext(nullptr);
  return 1;
}

// Shows the exchange of two neighbouring pages without inserting or deleting items: the nodes
// trade keys and the items trade texts. If r had item 10 and s item 20, then s now owns 10 and r
// owns 20. The caller must already have exchanged them in the list.
void COrleskDoc::SwapTreeItems(CPageData* r, CPageData* s) {
  if (!tree_) return;
  const uint64_t k = r->GetKey();
  const uint64_t other = s->GetKey();
  s->SetKey(k);
  r->SetKey(other);
  SetItemTextImage(tree_->Hwnd(), ItemOf(k), s, true, false);
  SetItemTextImage(tree_->Hwnd(), ItemOf(other), r, true, false);
  // The selection follows r to its new item, which is selected and focused before the old one is
  // deselected.
  tree_->SetItemState(ItemOf(other), kSelectedFocused, kSelectedFocused);
  tree_->SetItemState(ItemOf(k), 0, TVIS_SELECTED);
}

// Tells whether at least one of the given directions is possible, without changing a node. An
// unknown key gives false.
bool COrleskDoc::CanMove(uint64_t jobKey, uint64_t itemKey, uint32_t flags, CMultiTree* tree) {
  tree_ = tree;
  bool enabled = false;
  if (job_ && (flags & kMoveTopLevel)) {
    if (COrleskData* p = job_->FindNode(itemKey))
      enabled = ((flags & (kMoveUp | kMoveFirst)) && p != job_->GetFirstNode()) ||
                ((flags & (kMoveDown | kMoveLast)) && p->GetNext());
  } else if (CJobData* j = JobOf(jobKey)) {
    // A page at the edge of its job can still be moved when the job is selected, since the command
    // then concerns the job as well.
    if (CPageData* r = PageOfKey(j, itemKey))
      enabled = ((flags & (kMoveUp | kMoveFirst)) && r != j->GetFirstPage()) ||
                ((flags & (kMoveDown | kMoveLast)) && r->GetNext()) ||
                StateOf(ItemOf(j->GetKey()), TVIS_SELECTED);
  }
  tree_ = nullptr;
  return enabled;
}

// Clears the marks in the nodes alone; the tree's own selection is not touched.
void COrleskDoc::ClearSelection() {
  if (!job_) return;
  for (COrleskData* n = job_->GetFirstNode(); n; n = n->GetNext()) {
    n->SetSelected(false);
    if (CJobData* j = AsJob(n))
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) p->SetSelected(false);
  }
}

// Records the expansion in the node, where RebuildTree finds it again. Returns -1 when the key
// belongs to no node found.
int COrleskDoc::SetNodeExpanded(uint64_t key, UINT state) {
  COrleskData* n = job_ ? job_->FindNode(key) : nullptr;
  if (!n) return -1;
  n->SetFlags((state & TVIS_EXPANDED) ? n->GetFlags() | kNodeExpanded : n->GetFlags() & ~kNodeExpanded);
  return 0;
}

// ---- The tree's items ------------------------------------------------------

HTREEITEM COrleskDoc::InsertItem(HTREEITEM parent, HTREEITEM after, const COrleskData* node) {
  std::u16string name = node->GetName();
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = name.data();
  ins.item.iImage = ins.item.iSelectedImage = ImageOf(node);
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree_->Hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Appends in list order and gives each page the key of its new item, replacing whatever key it
// had.
void COrleskDoc::InsertPageItems(HTREEITEM jobItem, CJobData* job) {
  for (CPageData* p = job->GetFirstPage(); p; p = CJobData::Next(p)) p->SetKey(KeyOf(InsertItem(jobItem, TVI_LAST, p)));
}

// Reuses the top-level items and pairs them in order with the nodes, so a moved node is shown by
// whichever item now stands at its position. Page items are deleted and made anew. The walk ends
// with the shorter of the two sequences; top-level items are neither added nor removed.
int COrleskDoc::RebuildTree(CMultiTree* tree) {
  if (!tree || !tree->Hwnd() || !job_) return 0;
  tree_ = tree;
  const HWND h = tree->Hwnd();
  const HTREEITEM root = tree->GetRootItem();
  HTREEITEM item = root ? Child(h, root) : nullptr;
  COrleskData* node = job_->GetFirstNode();
  while (item && node) {
    while (HTREEITEM c = Child(h, item)) SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
    // After a job was expanded, the next visible item is one of its fresh pages. Such items are
    // passed over without using up a node.
    if (tree->GetParentItem(item) != root) {
      item = tree->GetNextVisible(item);
      continue;
    }
    // The item may have been selected for the node it showed before.
    tree->SetItemState(item, 0, TVIS_SELECTED);
    SetItemTextImage(h, item, node, true, true);
    node->SetKey(KeyOf(item));
    // The mark is used up here, so the next rebuild does not select the node again.
    if (node->IsSelected()) {
      node->SetSelected(false);
      tree->SetItemState(item, kSelectedFocused, kSelectedFocused);
    }
    if (CJobData* j = AsJob(node)) {
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) {
        const HTREEITEM pi = InsertItem(item, TVI_LAST, p);
        p->SetKey(KeyOf(pi));
        if (p->IsSelected()) {
          p->SetSelected(false);
          tree->SetItemState(pi, kSelectedFocused, kSelectedFocused);
        }
        // This mark selects without moving the focus, and it too is cleared once used.
        if (p->GetFlags() & kNodeReselect) {
          p->SetFlags(p->GetFlags() & ~kNodeReselect);
          tree->SetItemState(pi, TVIS_SELECTED, TVIS_SELECTED);
        }
      }
      // Comes after the pages are inserted, because an item without children cannot be expanded.
      SendMessageW(h, TVM_EXPAND, (j->GetFlags() & kNodeExpanded) ? TVE_EXPAND : TVE_COLLAPSE,
                   reinterpret_cast<LPARAM>(item));
    }
    node = node->GetNext();
    item = tree->GetNextVisible(item);
  }
  // Each selected node took the focus in turn; this returns it to the topmost selected item.
  if (HTREEITEM first = tree->GetFirstSelectedItem()) tree->SetItemState(first, kSelectedFocused, kSelectedFocused);
  tree_ = nullptr;
  return 0;
}

// ---- Masks and selection queries ---------------------------------------------

int COrleskDoc::KindOf(CMultiTree* tree, HTREEITEM item) const {
  if (!item) return -1;
  const HTREEITEM root = tree->GetRootItem();
  if (item == root) return 0;
  if (tree->GetParentItem(item) != root) return 2;
  COrleskData* n = job_ ? job_->FindNode(KeyOf(item)) : nullptr;
  return AsJob(n) ? 1 : 3;
}

// One bit per command. Several items or a single job give 0x33F, a page inside a job 0x31F, a
// top-level page 0x3DF. The root alone gives 0x400, even when the combined job is empty.
uint32_t COrleskDoc::GetContextCommandMask(CMultiTree* tree) {
  if (!tree || !job_) return 0;
  const int c = tree->GetSelectedCount();
  const uint32_t base = c && job_->GetNodeCount() ? 0x7FF : 0;
  if (c == 0) return 0;
  if (c >= 2) return base & ~uint32_t(0x40 | 0x80 | 0x400);
  switch (KindOf(tree, tree->GetFirstSelectedItem())) {
    case 0: return 0x400;
    case 1: return base & ~uint32_t(0x40 | 0x80 | 0x400);
    case 2: return base & ~uint32_t(0x20 | 0x40 | 0x80 | 0x400);
    case 3: return base & ~uint32_t(0x20 | 0x400);
  }
  return 0;
}

// Works like the context mask with other bits: a single job gives 0x5B3F, a page inside a job
// 0x5B1F, a top-level page 0x5BDF, the root alone 0.
uint32_t COrleskDoc::GetCommandMask(CMultiTree* tree) {
  if (!tree || !job_) return 0;
  const int c = tree->GetSelectedCount();
  const uint32_t base = c && job_->GetNodeCount() ? 0x5BFF : 0;
  if (c == 0) return 0;
  if (c >= 2) {
    uint32_t m = base & ~uint32_t(0x20 | 0x40 | 0x80);
    // Bit 0x20 is a command for jobs, so a multiple selection gets it back just when it consists
    // of jobs: 0x5B3F instead of 0x5B1F.
    if (SelectionHasOnlyJobs(tree)) m |= 0x20;
    return m;
  }
  switch (KindOf(tree, tree->GetFirstSelectedItem())) {
    case 0: return 0;
    case 1: return base & ~uint32_t(0x40 | 0x80);
    case 2: return base & ~uint32_t(0x20 | 0x40 | 0x80);
    case 3: return base & ~uint32_t(0x20);
  }
  return 0;
}

bool COrleskDoc::SelectionHasOnlyJobs(CMultiTree* tree) {
  if (!tree || !job_) return false;
  HTREEITEM i = tree->GetFirstSelectedItem();
  // The root is skipped, and a selection of nothing but the root counts as having no jobs.
  if (i && i == tree->GetRootItem()) i = tree->GetNextSelectedItem(i);
  if (!i) return false;
  for (; i; i = tree->GetNextSelectedItem(i)) {
    const int kind = KindOf(tree, i);
    if (kind == 1) continue;
    const HTREEITEM parent = tree->GetParentItem(i);
    // A selected page is tolerated when its job is selected too, since it belongs to that job. A
    // page of an unselected job makes the answer false.
    if (kind == 2 && JobOf(KeyOf(parent)) && (tree->GetItemState(parent, TVIS_SELECTED) & TVIS_SELECTED)) continue;
    return false;
  }
  return true;
}

// An empty selection gives false as well, so true means something is selected.
bool COrleskDoc::SelectionHasNoCollapsedJob(CMultiTree* tree) {
  if (!tree || !job_) return false;
  HTREEITEM i = tree->GetFirstSelectedItem();
  if (!i) return false;
  for (; i; i = tree->GetNextSelectedItem(i))
    if (KindOf(tree, i) == 1 && !(tree->GetItemState(i, TVIS_EXPANDED) & TVIS_EXPANDED)) return false;
  return true;
}

// ---- Drops -----------------------------------------------------------------

int COrleskDoc::MoveJobAfter(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CJobData* m) {
  if (!tree || !job || !insertKey || !m) return -1;
  // The list is changed first; when that fails, the tree and the keys are still as they were.
  const int r = job->MoveNode(*insertKey, GetPrevTopNode(job, m), m);
  if (r != 0) return r;
  tree_ = tree;
  const HTREEITEM item = InsertItem(tree->GetRootItem(), ItemOf(*insertKey), m);
  // The old item is found through m's old key, so it must go before SetKey. Its page items go with
  // it, which is why InsertPageItems makes new ones. *insertKey then names the new item, so a
  // following job dropped with the same variable lands behind this one.
  DeleteTreeItem(tree->Hwnd(), m->GetKey());
  m->SetKey(KeyOf(item));
  m->SetFlags(m->GetFlags() | kNodeReselect);
  InsertPageItems(item, m);
  *insertKey = KeyOf(item);
  tree_ = nullptr;
  return 0;
}

int COrleskDoc::MoveJobToFront(CMultiTree* tree, CCombinedJob* job, uint64_t* insertKey, CJobData* m) {
  if (!tree || !job || !insertKey || !m) return -1;
  const int r = job->MoveNodeToFront(GetPrevTopNode(job, m), m);
  if (r != 0) return r;
  tree_ = tree;
  // Same steps as MoveJobAfter, but at the top. *insertKey is only written here, so that further
  // jobs can be placed after this one.
  const HTREEITEM item = InsertItem(tree->GetRootItem(), TVI_FIRST, m);
  DeleteTreeItem(tree->Hwnd(), m->GetKey());
  m->SetKey(KeyOf(item));
  m->SetFlags(m->GetFlags() | kNodeReselect);
  InsertPageItems(item, m);
  *insertKey = KeyOf(item);
  tree_ = nullptr;
  return 0;
}

// Moves the source job's pages into the target one at a time, then deletes the source. A source
// without pages, or one equal to the target, is refused with -1 before anything changes.
int COrleskDoc::MergeJobPages(CMultiTree* tree, CCombinedJob* job, uint64_t targetKey, uint64_t sourceKey,
                              uint64_t* insertKey) {
  if (!tree || !job || !insertKey) return -1;
  CJobData* t = AsJob(job->FindNode(targetKey));
  CJobData* s = AsJob(job->FindNode(sourceKey));
  if (!t || !s || t == s || !s->GetFirstPage()) return -1;
  tree_ = tree;
  const HWND h = tree->Hwnd();
  for (CPageData* p = s->GetFirstPage(); p;) {
    // Fetched now because linking p into the target overwrites its next pointer.
    CPageData* next = CJobData::Next(p);
    int r = s->UnlinkPage(p->GetKey());
    if (r != 0) return tree_ = nullptr, r;
    DeleteTreeItem(h, p->GetKey());
    HTREEITEM item = nullptr;
    // The target job's own key means "before its first page". From the second page on, *insertKey
    // is the page just placed, so pages 1, 2, 3 arrive in that order.
    if (*insertKey == t->GetKey()) {
      r = t->LinkPageAtFront(p);
      if (r == 0) item = InsertItem(ItemOf(t->GetKey()), TVI_FIRST, p);
    } else {
      r = t->LinkPageAfter(p, *insertKey);
      if (r == 0) item = InsertItem(ItemOf(t->GetKey()), ItemOf(*insertKey), p);
    }
    if (r != 0) {
      // The page is out of both lists: it goes with the source job, which
      // keeps the pages not moved yet.
      p->SetNext(s->GetFirstPage());
      s->SetFirstPage(p);
      // The page was relinked by hand, so the count is raised by hand to match.
      s->SetPageCount(s->GetPageCount() + 1);
      return tree_ = nullptr, r;
    }
    p->SetKey(KeyOf(item));
    p->SetFlags(p->GetFlags() | kNodeReselect);
    *insertKey = KeyOf(item);
    p = next;
  }
  t->SetFlags(s->GetFlags() | kNodeReceivedDrop);
  // The item is deleted first, while s can still be asked for its key.
  DeleteTreeItem(h, s->GetKey());
  job->DeleteNode(s->GetKey());
  tree_ = nullptr;
  return 0;
}

// Removes pages whose job is in the list too, as they travel with it: job A, its page A1 and page
// B2 of an unlisted job leave A and B2. The jobs are collected before anything is erased, so the
// order of the keys does not matter.
void COrleskDoc::DropPagesOfListedJobs(std::vector<uint64_t>* keys) {
  if (!keys || !job_) return;
  std::vector<const CJobData*> jobs;
  for (uint64_t k : *keys)
    if (CJobData* j = AsJob(job_->FindNodeDeep(k))) jobs.push_back(j);
  std::erase_if(*keys, [&](uint64_t k) {
    return std::any_of(jobs.begin(), jobs.end(), [&](const CJobData* j) { return PageOfKey(j, k) != nullptr; });
  });
}

// ---- List helpers ------------------------------------------------------------

int COrleskDoc::CountPages(const CCombinedJob* job) {
  if (!job) return 0;
  int n = 0;
  for (COrleskData* node = job->GetFirstNode(); node; node = node->GetNext())
    n += node->GetType() == kJobNode ? static_cast<int>(static_cast<CJobData*>(node)->GetPageCount()) : 1;
  return n;
}

// Returns the node itself, not null, when it is first or not in the list; callers must not take
// the result for a true predecessor.
COrleskData* COrleskDoc::GetPrevTopNode(const CCombinedJob* job, COrleskData* node) {
  if (!job) return nullptr;
  for (COrleskData* n = job->GetFirstNode(); n; n = n->GetNext())
    if (n->GetNext() == node) return n;
  return node;
}

// Null means the node is last; a node not in the list comes back unchanged.
COrleskData* COrleskDoc::GetNextTopNode(const CCombinedJob* job, COrleskData* node) {
  if (!job) return nullptr;
  for (COrleskData* n = job->GetFirstNode(); n; n = n->GetNext())
    if (n == node) return n->GetNext();
  return node;
}

// Looks at this one list and does not descend into jobs.
COrleskData* COrleskDoc::FindInList(COrleskData* first, uint64_t key) {
  for (COrleskData* n = first; n; n = n->GetNext())
    if (n->GetKey() == key) return n;
  return nullptr;
}

// Same fallback as GetPrevTopNode: the first node gets itself back. Null is returned just for an
// empty list or a null node with no match.
COrleskData* COrleskDoc::GetPrevInList(COrleskData* first, COrleskData* node) {
  if (!first) return nullptr;
  for (COrleskData* n = first; n; n = n->GetNext())
    if (n->GetNext() == node) return n;
  return node;
}

}  // namespace zv::arr
