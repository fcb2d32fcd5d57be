// The document's deletions and separations of nodes with their work files in
// CMB_FOLDER, and the copies that give the combined job files of its own.
#include <algorithm>
#include <array>
#include <new>

#include "arrange/app/arranger_app.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/work_files.h"
#include "platform/base/strings.h"
#include "spool/job_store.h"

namespace zv::arr {

namespace {

constexpr size_t kWorkNameChars = 260;

CJobData* AsJobNode(COrleskData* n) { return n && n->GetType() == kJobNode ? static_cast<CJobData*>(n) : nullptr; }

HTREEITEM NextChild(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// The named slots of a set (flag order of the deletion).
template <class Set>
auto Slots(Set& set) {
  return std::array<std::pair<uint32_t, decltype(&set.settings)>, 4>{
      {{kFileSettings, &set.settings}, {kFilePageList, &set.pageList}, {kFilePage, &set.page}, {kFilePreview, &set.preview}}};
}

}  // namespace

bool IsBareWorkName(std::u16string_view name) {
  if (name.empty() || name.size() >= kWorkNameChars || name.find(u"..") != std::u16string_view::npos) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char16_t c) { return c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':'; });
}

int COrleskDoc::CopyFilesIntoCmbFolder(NodeFileSet* set, uint32_t flags) {
  if (!set || !app_.store) return -1;
  const std::u16string work = WorkFolderPath();
  // Every name first: a set with a name that is no bare name copies nothing.
  for (auto [flag, slot] : Slots(*set)) {
    const bool used = flag == kFilePreview ? (flags & kFilePreview) && !set->preview.empty() : (flags & flag) != 0;
    if (used && !IsBareWorkName(*slot)) return kCopyFailed;
  }
  if (!WorkFolder(app_.store->jobCombine).Create()) return kCopyNoName;
  for (auto [flag, slot] : {std::pair{kFileSettings, &set->settings}, {kFilePageList, &set->pageList},
                            {kFilePage, &set->page}}) {
    if (!(flags & flag)) continue;
    if (const int r = CopyIntoWorkFolder(work, slot, nullptr, nullptr); r != 0) return r;
  }
  if (flags & kFilePreview) {
    const std::u16string old = set->preview;
    std::u16string made = set->page.size() >= 3 ? set->page.substr(0, set->page.size() - 3) : std::u16string();
    made += u"bmp";
    set->preview = made;
    // The old preview is copied, replacing, when there is one; a missing
    // preview is made again when the page is shown.
    if (!old.empty() && IsBareWorkName(made)) {
      if (auto bytes = spl::ReadStoreFile(WorkPathAnsi(work + u"\\" + old)))
        spl::ReplaceStoreFile(WorkPathAnsi(work + u"\\" + kCmbFolderName + u"\\" + made), *bytes);
    }
  }
  return 0;
}

int COrleskDoc::DeleteCmbFiles(const NodeFileSet* set, uint32_t flags) {
  if (!set) return -1;
  for (auto [flag, slot] : Slots(*set))
    if ((flags & flag) && !slot->empty() && !IsBareWorkName(*slot)) return kDeleteDenied;
  const std::u16string work = WorkFolderPath();
  for (auto [flag, slot] : Slots(*set)) {
    if (!(flags & flag) || slot->empty()) continue;
    if (const int r = DeleteWorkFile(work, *slot, nullptr); r != 0) return r;
  }
  return 0;
}

int COrleskDoc::DuplicateCmbFile(const std::u16string& name, std::u16string* newName) {
  if (name.empty() || !newName || !app_.store) return -1;
  if (!IsBareWorkName(name)) return kCopyFailed;
  if (!WorkFolder(app_.store->jobCombine).Create()) return kCopyNoName;
  std::u16string copy = name;
  const int r = CopyWithinWorkFolder(WorkFolderPath(), &copy, nullptr, nullptr, PREFIX_CMB);
  if (r == 0) *newName = copy;
  return r;
}

int COrleskDoc::DeleteItem(uint64_t jobKey, uint64_t itemKey, uint32_t flags) {
  if (!job_) return -1;
  if (flags & kDeleteTopLevel) {
    COrleskData* node = job_->FindNode(itemKey);
    if (!node) return -1;
    if (CJobData* j = AsJobNode(node)) return DeleteJobNode(job_.get(), j, itemKey);
    return DeletePageNode(job_.get(), static_cast<CPageData*>(node), itemKey);
  }
  CJobData* j = AsJobNode(job_->FindNode(jobKey));
  if (!j) return -1;
  const int r = DeleteJobPage(j, itemKey);
  return r == kJobEmptied ? DeleteJobNode(job_.get(), j, jobKey) : r;
}

int COrleskDoc::DeleteJobNode(CCombinedJob* job, CJobData* node, uint64_t key) {
  if (!job || !node) return -1;
  const JobFileNames& names = node->FileNames();
  NodeFileSet own{names.second, names.first, u"", u""};
  DeleteCmbFiles(&own, kFileSettings | kFilePageList);
  for (const CPageData* p = node->GetFirstPage(); p; p = CJobData::Next(p)) {
    NodeFileSet pages{u"", u"", p->FileNames().second, p->FileNames().third};
    DeleteCmbFiles(&pages, kFilePage | kFilePreview);
  }
  job->DeleteNode(key);
  return 0;
}

int COrleskDoc::DeletePageNode(CCombinedJob* job, CPageData* node, uint64_t key) {
  if (!job || !node) return -1;
  const JobFileNames& names = node->FileNames();
  NodeFileSet set{names.first, u"", names.second, names.third};
  if (const int r = DeleteCmbFiles(&set, kFileSettings | kFilePage | kFilePreview); r != 0) return r;
  job->DeleteNode(key);
  return 0;
}

int COrleskDoc::DeleteJobPage(CJobData* job, uint64_t pageKey) {
  if (!job) return -1;
  CPageData* page = job->GetFirstPage();
  while (page && page->GetKey() != pageKey) page = CJobData::Next(page);
  if (!page) return -1;
  NodeFileSet set{u"", u"", page->FileNames().second, page->FileNames().third};
  if (const int r = DeleteCmbFiles(&set, kFilePage | kFilePreview); r != 0) return r;
  // The page found by its key goes (numbers need not be unique once pages
  // were moved inside the job); the pages behind it are renumbered.
  uint32_t number = page->GetNumber();
  for (CPageData* q = CJobData::Next(page); q; q = CJobData::Next(q)) q->SetNumber(number++);
  job->UnlinkPage(pageKey);
  delete page;
  return job->GetFirstPage() ? 0 : kJobEmptied;
}

int COrleskDoc::SeparateJob(uint64_t jobKey, CMultiTree* tree, std::vector<HTREEITEM>* newItems,
                            const std::vector<HTREEITEM>* selected) {
  if (!job_) return -1;
  COrleskData* node = job_->FindNode(jobKey);
  if (!node) return -1;
  if (node->GetType() != kJobNode) return kNotAJob;
  return SeparateJobNode(job_.get(), static_cast<CJobData*>(node), tree, jobKey, newItems, selected);
}

int COrleskDoc::SeparateJobNode(CCombinedJob* job, CJobData* node, CMultiTree* tree, uint64_t jobKey,
                                std::vector<HTREEITEM>* newItems, const std::vector<HTREEITEM>* selected) {
  if (!job || !node || !tree || !tree->Hwnd()) return -1;
  const HWND h = tree->Hwnd();
  const HTREEITEM root = job->GetTreeRoot() ? ItemOf(job->GetTreeRoot()) : tree->GetRootItem();
  uint64_t insertKey = jobKey;
  int result = 0;
  // The page nodes made so far, with their items and settings copies, so
  // that a failing copy takes the separation back.
  struct Made {
    uint64_t key;
    HTREEITEM item;
    std::u16string settings;
  };
  std::vector<Made> made;
  for (const CPageData* p = node->GetFirstPage(); p; p = CJobData::Next(p)) {
    std::u16string settings;
    if (const int r = DuplicateCmbFile(p->FileNames().first, &settings); r != 0) {
      result = r;
      break;
    }
    JobFileNames names = p->FileNames();
    names.first = settings;
    auto* page = new (std::nothrow) CPageData(p->GetSettings(), names);
    if (!page) {
      NodeFileSet copy{settings, u"", u"", u""};
      DeleteCmbFiles(&copy, kFileSettings);
      result = -1;
      break;
    }
    page->SetRotation(p->GetRotation());
    page->SetRotationFlag(p->GetRotationFlag());
    page->SetModified(p->IsModified() ? 1 : 0);
    job->InsertNode(kPageNode, page, insertKey, false);
    std::u16string text = page->GetName();
    TVINSERTSTRUCTW ins{};
    ins.hParent = root;
    ins.hInsertAfter = ItemOf(insertKey);
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = text.data();
    ins.item.iImage = ins.item.iSelectedImage = page->GetColorMode() == 2 ? 2 : 4;
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    page->SetKey(KeyOf(item));
    insertKey = KeyOf(item);
    made.push_back({KeyOf(item), item, settings});
    if (newItems && (!selected || std::find(selected->begin(), selected->end(), ItemOf(p->GetKey())) != selected->end()))
      newItems->push_back(item);
  }
  if (result != 0) {
    // A page's copy failed: the pages made so far go with their items and
    // copies, and the job stays as it was, all its pages with it (deleting
    // it here would lose the pages not yet separated).
    for (const Made& m : made) {
      NodeFileSet copy{m.settings, u"", u"", u""};
      DeleteCmbFiles(&copy, kFileSettings);
      job->DeleteNode(m.key);
      SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(m.item));
      if (newItems) newItems->erase(std::remove(newItems->begin(), newItems->end(), m.item), newItems->end());
    }
    return result;
  }
  // The page files and previews now belong to the new page nodes.
  const JobFileNames& own = node->FileNames();
  NodeFileSet files{own.second, own.first, u"", u""};
  DeleteCmbFiles(&files, kFileSettings | kFilePageList);
  job->DeleteNode(jobKey);
  return result;
}

void COrleskDoc::SplitPartlySelectedJobs(CMultiTree* tree) {
  if (!tree || !tree->Hwnd() || !job_) return;
  const HWND h = tree->Hwnd();
  const HTREEITEM root = tree->GetRootItem();
  std::vector<HTREEITEM> selected, leaves, jobs;
  tree->GetSelectedItems(&selected);
  auto isSelected = [&](HTREEITEM i) { return (tree->GetItemState(i, TVIS_SELECTED) & TVIS_SELECTED) != 0; };
  for (HTREEITEM s : selected)
    if (s != root && !NextChild(h, s, TVGN_CHILD)) leaves.push_back(s);
  auto note = [&](HTREEITEM jobItem) {
    if (std::find(jobs.begin(), jobs.end(), jobItem) == jobs.end()) jobs.push_back(jobItem);
  };
  for (HTREEITEM s : selected) {
    if (s == root) continue;
    const HTREEITEM parent = tree->GetParentItem(s);
    if (parent && parent != root) {
      if (!isSelected(parent)) note(parent);
    } else if (AsJobNode(job_->FindNode(KeyOf(s)))) {
      int pages = 0, marked = 0;
      for (HTREEITEM c = NextChild(h, s, TVGN_CHILD); c; c = NextChild(h, c, TVGN_NEXT), ++pages) marked += isSelected(c);
      if (marked > 0 && marked < pages) note(s);
    }
  }
  // The jobs are split once the whole selection was looked at: a split
  // deletes the job's items.
  std::vector<HTREEITEM> made;
  for (HTREEITEM j : jobs) {
    CJobData* node = AsJobNode(job_->FindNode(KeyOf(j)));
    if (node && SeparateJobNode(job_.get(), node, tree, KeyOf(j), &made, &leaves) == 0)
      SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(j));
  }
  if (!made.empty()) tree->SelectItems(made);
}

int COrleskDoc::PrepareBlankPage(uint64_t clickedKey, uint64_t* selectedKey, CMultiTree* tree, uint32_t flags,
                                 COrleskData** page) {
  if (!job_ || !selectedKey || !page) return -1;
  *page = nullptr;
  if (flags & kBlankTopLevel) {
    COrleskData* node = job_->FindNode(*selectedKey);
    if (!node) return -1;
    if (node->GetType() == kJobNode) return kIsAJob;
    *page = node;
    return 0;
  }
  COrleskData* clicked = job_->FindNode(clickedKey);
  if (!clicked) return -1;
  if (clicked->GetType() != kJobNode) return kNotAJob;
  const std::vector<HTREEITEM> chosen{ItemOf(*selectedKey)};
  std::vector<HTREEITEM> made;
  if (const int r = SeparateJobNode(job_.get(), static_cast<CJobData*>(clicked), tree, clickedKey, &made, &chosen); r != 0)
    return r;
  if (made.empty()) return -1;
  *selectedKey = KeyOf(made.front());
  *page = job_->FindNode(*selectedKey);
  return *page ? 0 : -1;
}

int COrleskDoc::InsertBlankPage(HTREEITEM parent, HTREEITEM* item, CMultiTree* tree, uint32_t flags) {
  if (!item || !tree || !job_) return -1;
  uint64_t selected = KeyOf(*item);
  COrleskData* page = nullptr;
  if (const int r = PrepareBlankPage(KeyOf(parent), &selected, tree, flags, &page); r != 0) return r;
  *item = ItemOf(selected);
  return AddBlankPage(job_.get(), page, tree, selected, (flags & kBlankPortrait) ? 0 : 1);
}

void COrleskDoc::DeleteTreeItems(CMultiTree* tree, const std::vector<HTREEITEM>& items) {
  const HWND h = tree ? tree->Hwnd() : nullptr;
  if (!h) return;
  const HTREEITEM root = tree->GetRootItem();
  auto listed = [&](HTREEITEM i) { return std::find(items.begin(), items.end(), i) != items.end(); };
  auto topLevel = [&](HTREEITEM i) { return tree->GetParentItem(i) == root; };
  std::vector<HTREEITEM> parents;
  for (HTREEITEM i : items) {
    if (i == root) continue;
    if (topLevel(i)) {
      DeleteItem(0, KeyOf(i), kDeleteTopLevel);
    } else {
      const HTREEITEM parent = tree->GetParentItem(i);
      // A page of a job deleted with its job is gone already.
      if (listed(parent)) continue;
      DeleteItem(KeyOf(parent), KeyOf(i), kDeleteInJob);
      parents.push_back(parent);
    }
  }
  // The items of nodes that are gone (a node a failed deletion kept keeps
  // its item); the root stays, and a job item left without pages goes (its
  // node went with its last page).
  auto alive = [&](HTREEITEM i) { return job_ && job_->FindNodeDeep(KeyOf(i)) != nullptr; };
  auto remove = [&](HTREEITEM i) { SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(i)); };
  for (HTREEITEM i : items)
    if (i != root && !topLevel(i) && !alive(i) && !listed(tree->GetParentItem(i))) remove(i);
  for (HTREEITEM i : items)
    if (i != root && topLevel(i) && !alive(i)) remove(i);
  for (HTREEITEM p : parents)
    if (!listed(p) && !alive(p)) remove(p);
  tree->SelectAll(false);
}

namespace {

// The move flags of an item: a top-level item moves among the combined
// job's nodes, a page inside a job among its job's pages (`jobKey`).
uint32_t MoveFlagsOf(CMultiTree* tree, HTREEITEM item, uint32_t direction, uint64_t* jobKey) {
  const HTREEITEM parent = tree->GetParentItem(item);
  if (parent == tree->GetRootItem()) {
    *jobKey = 0;
    return direction | kMoveTopLevel;
  }
  *jobKey = KeyOf(parent);
  return direction | kMoveInJob;
}

}  // namespace

bool COrleskDoc::CanMoveTreeSelection(CMultiTree* tree, uint32_t direction) {
  if (!tree || !tree->Hwnd()) return false;
  const HTREEITEM lead =
      (direction & (kMoveFirst | kMoveUp)) ? tree->GetFirstSelectedItem() : tree->GetLastSelectedItem();
  if (!lead || lead == tree->GetRootItem()) return false;
  uint64_t jobKey = 0;
  const uint32_t flags = MoveFlagsOf(tree, lead, direction, &jobKey);
  return CanMove(jobKey, KeyOf(lead), flags, tree);
}

void COrleskDoc::MoveTreeSelection(CMultiTree* tree, uint32_t direction) {
  std::vector<HTREEITEM> items;
  tree->GetSelectedItems(&items);
  ClearSelection();
  // To the front and one back: from the last item backwards, so that the
  // items keep their order.
  // The tree is made again when any of the moves changed the combined job:
  // a selection of a job's last page and the next top-level node moves the
  // page and not the node, and the tree must still show the page's new place.
  const bool backwards = (direction & (kMoveFirst | kMoveDown)) != 0;
  bool moved = false;
  for (size_t n = 0; n < items.size(); ++n) {
    const HTREEITEM i = backwards ? items[items.size() - 1 - n] : items[n];
    if (i == tree->GetRootItem()) continue;
    uint64_t jobKey = 0;
    const uint32_t flags = MoveFlagsOf(tree, i, direction, &jobKey);
    if (MoveNode(jobKey, KeyOf(i), flags, tree) == 1) moved = true;
  }
  if (moved) RebuildTree(tree);
}

std::vector<HTREEITEM> COrleskDoc::SeparateTreeItems(CMultiTree* tree, const std::vector<HTREEITEM>& items) {
  std::vector<HTREEITEM> made;
  if (!tree || !tree->Hwnd()) return made;
  for (HTREEITEM i : items)
    if (SeparateJob(KeyOf(i), tree, &made, nullptr) == 0)
      SendMessageW(tree->Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(i));
  return made;
}

}  // namespace zv::arr
