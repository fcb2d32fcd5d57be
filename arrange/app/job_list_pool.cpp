// The job list view's commands between the pool and the combined job:
// adding the selected rows to the combined job (button 1014 and the drag of
// rows onto the tree), removing them from the pool with the store's files
// (button 1024), and the tree's Delete and Separate commands.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "arrange/app/job_list_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/progress_bar.h"
#include "arrange/app/store_list.h"
#include "arrange/app/command_scope.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/paper_names.h"
#include "arrange/engine/sheet_marks.h"
#include "arrange/engine/work_files.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/dragimage.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"
#include "platform/window/treeview.h"
#include "spool/job_store.h"

namespace zv::arr {

namespace {

constexpr UINT kPoolTextTitle = 10000, kTextCannotCombine = 10007, kTextTooManyPages = 10067, kTextAdding = 10070,
               kTextAddingJob = 10002;
constexpr int kReasonPaperBits = 0x01 | 0x08 | 0x10;
constexpr COLORREF kListDragMask = 0x00FF00;

// Deletes "<folder>\<name>" (a link itself, never its target) when the
// name is a bare file name; a file that is gone is passed over.
void DeleteStoreFile(const std::string& folder, const std::u16string& name) {
  if (folder.empty() || !IsBareWorkName(name)) return;
  ::unlink(MapPath(std::string_view(folder + "\\" + U16ToMb(name))).c_str());
}

bool IsTreeControl(HWND h) { return h && WindowClass(h) == u"systreeview32"; }

}  // namespace

// ---- Adding ------------------------------------------------------------------

void COrleskView1::AddCommand() {
  SetReady(0, true);
  initialised_ = 0;
  AddSelectedToCombinedJob(0);
  initialised_ = 1;
  SetReady(1, true);
}

void COrleskView1::AddSelectedToCombinedJob(uint64_t insertAfter) {
  CCombinedJob* job = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!job || !list_) return;
  const int before = COrleskDoc::CountPages(job);
  const int rows = JobListCount();
  auto selectedRow = [&](int r) { return (SendMessageW(list_, LVM_GETITEMSTATE, WPARAM(r), LVIS_SELECTED) & LVIS_SELECTED) != 0; };
  int range = 0;
  for (int r = 0; r < rows; ++r) {
    if (!selectedRow(r)) continue;
    ++range;
    if (CJobData* j = RowJob(r)) range += int(j->GetPageCount());
  }
  const std::u16string caption = Text(kTextAdding);
  auto progress = std::make_unique<CProgressBar>(frame_ ? frame_->Hwnd() : nullptr, caption.c_str(), range);
  const WorkFolder folder(app_.store ? app_.store->jobCombine : std::string());
  bool rebuild = false;
  if (progress->Window()) {
    // What passes: the selected jobs (their pages come with them) and the
    // number of pages to add.
    std::vector<CJobData*> jobs;
    int adding = 0;
    for (int r = 0; r < rows; ++r) {
      if (!selectedRow(r)) continue;
      auto* node = reinterpret_cast<COrleskData*>(RowData(r));
      if (!node) break;
      int reason = 0;
      if (!doc_->CheckCombinable(node, &reason)) continue;
      if (node->GetType() == kJobNode) {
        jobs.push_back(static_cast<CJobData*>(node));
        adding += int(static_cast<CJobData*>(node)->GetPageCount());
      } else {
        adding += 1;
      }
    }
    if (before + adding > kMostPages) {
      const std::u16string text = Text(kTextTooManyPages), title = Text(kPoolTextTitle);
      MessageBoxW(Hwnd(), text.c_str(), title.c_str(), MB_ICONINFORMATION);
    } else {
      rebuild = true;
      bool told = false;
      bool fourUp = job->HasFourUpPage();
      // A 4-up page takes the combined job's order, or gives it its own.
      auto fourUpRule = [&](JobSettings* s) {
        if (s->pagesPerSheet != 4) return;
        if (fourUp) {
          s->layoutOrder = int32_t(job->GetFourPageOrderValue());
        } else {
          job->SetFourPageOrder(uint32_t(s->layoutOrder));
          fourUp = true;
        }
      };
      // A page's files in CMB_FOLDER: its settings file, page file and
      // preview (copied, or made from the copies); false when one fails
      // (nothing of the page is left).
      auto copyPage = [&](const CPageData* p, JobFileNames* names) {
        NodeFileSet set{p->FileNames().first, u"", p->FileNames().second, u""};
        if (doc_->CopyFilesIntoCmbFolder(&set, kFileSettings | kFilePage) != 0) {
          doc_->DeleteCmbFiles(&set, kFileSettings | kFilePage);
          return false;
        }
        *names = JobFileNames{set.settings, set.page, u""};
        if (!p->FileNames().third.empty()) {
          set.preview = p->FileNames().third;
          if (doc_->CopyFilesIntoCmbFolder(&set, kFilePreview) == 0) {
            names->third = set.preview;
            return true;
          }
        } else {
          CPageData made(p->GetSettings(), *names);
          if (MakePageBitmapFiles(folder, app_, &made) == 0) {
            *names = made.FileNames();
            return true;
          }
          set.preview = made.FileNames().third;
        }
        doc_->DeleteCmbFiles(&set, kFileSettings | kFilePage | kFilePreview);
        return false;
      };
      auto tell = [&](int reason) {
        const bool paper = (reason & kReasonPaperBits) != 0;
        if (paper && told) return;
        std::u16string text;
        if (paper)
          FormatSupportedPaperText(app_.ui, app_.supportedPaper, &text);
        else
          text = Text(kTextCannotCombine);
        const std::u16string title = Text(kPoolTextTitle);
        MessageBoxW(Hwnd(), text.c_str(), title.c_str(), MB_ICONINFORMATION);
        told = true;
      };
      for (int r = 0; r < rows; ++r) {
        if (!selectedRow(r)) continue;
        auto* node = reinterpret_cast<COrleskData*>(RowData(r));
        if (!node) break;
        int reason = 0;
        if (!doc_->CheckCombinable(node, &reason)) {
          tell(reason);
          continue;
        }
        if (CJobData* pooled = node->GetType() == kJobNode ? static_cast<CJobData*>(node) : nullptr) {
          const JobFileNames& names = pooled->FileNames();
          NodeFileSet own{names.second, names.first, u"", u""};
          if (doc_->CopyFilesIntoCmbFolder(&own, kFileSettings | kFilePageList) != 0) {
            doc_->DeleteCmbFiles(&own, kFileSettings | kFilePageList);
            break;
          }
          const JobFileNames copies{own.pageList, own.settings, names.third};
          JobSettings s;
          pooled->GetSettings(&s);
          auto made = std::unique_ptr<CJobData>(new (std::nothrow) CJobData(&s, &copies));
          if (!made) {
            doc_->DeleteCmbFiles(&own, kFileSettings | kFilePageList);
            break;
          }
          progress->SetText(FormatTexts(Text(kTextAddingJob), {pooled->GetName()}).c_str());
          progress->StepIt();
          bool whole = true;
          for (const CPageData* p = pooled->GetFirstPage(); p && whole; p = CJobData::Next(p)) {
            JobFileNames pageNames;
            if (!(whole = copyPage(p, &pageNames))) break;
            JobSettings ps = p->GetSettings();
            fourUpRule(&ps);
            if (made->AppendPage(&ps, &pageNames) != 0) {
              NodeFileSet set{pageNames.first, u"", pageNames.second, pageNames.third};
              doc_->DeleteCmbFiles(&set, kFileSettings | kFilePage | kFilePreview);
              whole = false;
              break;
            }
            progress->StepIt();
          }
          if (!whole) {
            // Nothing of this job goes in: the copies made for it go.
            doc_->DeleteCmbFiles(&own, kFileSettings | kFilePageList);
            for (const CPageData* p = made->GetFirstPage(); p; p = CJobData::Next(p)) {
              NodeFileSet set{p->FileNames().first, u"", p->FileNames().second, p->FileNames().third};
              doc_->DeleteCmbFiles(&set, kFileSettings | kFilePage | kFilePreview);
            }
            continue;
          }
          CJobData* inserted = made.release();
          job->InsertNode(kJobNode, inserted, insertAfter, false);
          // Provisional keys: distinct and in row order until the rebuild.
          inserted->SetKey(insertAfter + uint64_t(r));
          insertAfter = inserted->GetKey();
        } else {
          auto* pooledPage = static_cast<CPageData*>(node);
          if (std::any_of(jobs.begin(), jobs.end(), [&](const CJobData* j) { return j->ContainsPage(pooledPage); }))
            continue;
          JobFileNames pageNames;
          if (!copyPage(pooledPage, &pageNames)) break;
          JobSettings ps = pooledPage->GetSettings();
          fourUpRule(&ps);
          auto* page = new (std::nothrow) CPageData(ps, pageNames);
          if (!page) {
            NodeFileSet set{pageNames.first, u"", pageNames.second, pageNames.third};
            doc_->DeleteCmbFiles(&set, kFileSettings | kFilePage | kFilePreview);
            break;
          }
          job->InsertNode(kPageNode, page, insertAfter, false);
          progress->SetText(FormatTexts(Text(kTextAddingJob), {pooledPage->GetName()}).c_str());
          progress->StepIt();
          page->SetKey(insertAfter + uint64_t(r));
          insertAfter = page->GetKey();
        }
      }
    }
  }
  if (rebuild) BuildCombinedJobTree();
  progress.reset();
  zv::arr::RecomputeSheetMarks(job);
}

// ---- The tree ------------------------------------------------------------------

void COrleskView1::DeleteTreeSelection() {
  const HWND h = tree_.Hwnd();
  if (!h || !doc_ || !tree_.GetSelectedCount()) return;
  std::vector<HTREEITEM> items;
  tree_.GetSelectedItems(&items);
  {
    CWaitCursor wait(&waitCursor_, &waitMarks_);
    DelayDraw hold(h);
    doc_->ClearSelection();
    doc_->DeleteTreeItems(&tree_, items);
  }
  if (frame_) frame_->SetUIFlags(int(doc_->GetContextCommandMask(GetTreeCtrl())));
  CCombinedJob* job = doc_->GetCombinedJob();
  if (job) job->SetModified(true);
  zv::arr::RecomputeSheetMarks(job);
}

void COrleskView1::SeparateTreeSelection() {
  const HWND h = tree_.Hwnd();
  if (!h || !doc_) return;
  std::vector<HTREEITEM> items;
  tree_.GetSelectedItems(&items);
  {
    CWaitCursor wait(&waitCursor_, &waitMarks_);
    DelayDraw hold(h);
    tree_.SelectItems(doc_->SeparateTreeItems(&tree_, items));
  }
  if (frame_) frame_->SetUIFlags(int(doc_->GetContextCommandMask(GetTreeCtrl())));
  if (CCombinedJob* job = doc_->GetCombinedJob()) {
    job->SetModified(true);
    zv::arr::RecomputeSheetMarks(job);
  }
}

// ---- The list drag ---------------------------------------------------------------

void COrleskView1::BeginListDrag(const NMLISTVIEW& nm) {
  OnListClick();
  if (busy_ || !list_) return;
  // The selected rows' pictures on green, the green masked.
  RECT all{};
  bool any = false;
  const int rows = JobListCount();
  for (int r = 0; r < rows; ++r) {
    if (!(SendMessageW(list_, LVM_GETITEMSTATE, WPARAM(r), LVIS_SELECTED) & LVIS_SELECTED)) continue;
    RECT rc{};
    rc.left = LVIR_BOUNDS;
    if (!SendMessageW(list_, LVM_GETITEMRECT, WPARAM(r), reinterpret_cast<LPARAM>(&rc))) continue;
    if (!any) all = rc;
    all = RECT{std::min(all.left, rc.left), std::min(all.top, rc.top), std::max(all.right, rc.right),
               std::max(all.bottom, rc.bottom)};
    any = true;
  }
  const int w = all.right - all.left, h = all.bottom - all.top;
  if (!any || w <= 0 || h <= 0) return;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(dc, picture);
  HBRUSH green = CreateSolidBrush(kListDragMask);
  RECT whole{0, 0, w, h};
  FillRect(dc, &whole, green);
  DeleteObject(green);
  for (int r = 0; r < rows; ++r) {
    if (!(SendMessageW(list_, LVM_GETITEMSTATE, WPARAM(r), LVIS_SELECTED) & LVIS_SELECTED)) continue;
    POINT at{};
    auto image = reinterpret_cast<HIMAGELIST>(SendMessageW(list_, LVM_CREATEDRAGIMAGE, WPARAM(r), reinterpret_cast<LPARAM>(&at)));
    if (!image) continue;
    ImageList_Draw(image, 0, dc, at.x - all.left, at.y - all.top, ILD_NORMAL);
    ImageList_Destroy(image);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  if (listDragImage_) ImageList_Destroy(listDragImage_);
  listDragImage_ = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, 1, 1);
  if (listDragImage_) ImageList_AddMasked(listDragImage_, picture, kListDragMask);
  DeleteObject(picture);
  if (!listDragImage_) return;
  ImageList_BeginDrag(listDragImage_, 0, 8, 8);
  POINT pt = nm.ptAction;
  ClientToScreen(list_, &pt);
  ImageList_DragEnter(nullptr, pt.x, pt.y);
  listDrag_ = true;
  listDropAllowed_ = false;
  SetCapture(Hwnd());
}

bool COrleskView1::OnListDragMessage(UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (!nm || !list_ || nm->hwndFrom != list_ || nm->code != UINT(LVN_BEGINDRAG)) return false;
    BeginListDrag(*reinterpret_cast<const NMLISTVIEW*>(lParam));
    return true;
  }
  if (msg == WM_LBUTTONUP) {
    // After every release in the view the sheet marks are brought up to date.
    if (listDrag_) {
      ReleaseCapture();
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      listDrag_ = false;
      ImageList_DragLeave(nullptr);
      ImageList_EndDrag();
      if (listDragImage_) ImageList_Destroy(listDragImage_);
      listDragImage_ = nullptr;
      if (tree_.Hwnd()) SendMessageW(tree_.Hwnd(), TVM_SELECTITEM, TVGN_DROPHILITE, 0);
      POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
      ClientToScreen(Hwnd(), &pt);
      listDropAllowed_ = false;
      if (IsTreeControl(WindowFromPoint(pt))) AddCommand();
    }
    if (doc_) zv::arr::RecomputeSheetMarks(doc_->GetCombinedJob());
    return false;
  }
  if (msg != WM_MOUSEMOVE || !listDrag_) return false;
  POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
  ClientToScreen(Hwnd(), &pt);
  ImageList_DragMove(pt.x, pt.y);
  ImageList_DragShowNolock(FALSE);
  const HWND under = WindowFromPoint(pt);
  listDropAllowed_ = IsTreeControl(under);
  SetCursor(LoadCursorW(nullptr, listDropAllowed_ ? IDC_ARROW : IDC_NO));
  if (listDropAllowed_) {
    TVHITTESTINFO hit{};
    hit.pt = pt;
    ScreenToClient(under, &hit.pt);
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(under, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    SendMessageW(under, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
  } else if (tree_.Hwnd()) {
    SendMessageW(tree_.Hwnd(), TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  }
  ImageList_DragShowNolock(TRUE);
  return false;
}

// ---- Deleting pooled jobs -----------------------------------------------------------

bool COrleskView1::RemoveStoreListEntry(const std::u16string& storeList, const std::string& key) {
  const std::string path = U16ToMb(storeList);
  {
    // The hook appends to the list under the store lock: the whole
    // read-modify-write holds it, and the new list replaces the old one
    // whole (a new owner-only file renamed over it).
    if (!app_.store) return false;
    spl::StoreLock lock(*app_.store);
    if (!lock.held()) return false;
    auto bytes = spl::ReadStoreFile(path);
    if (!bytes) return false;
    if (DropStoreListEntry(&*bytes, key) && !spl::ReplaceStoreFile(path, *bytes)) return false;
  }
  return store_ ? store_->RemoveJobRecord(key.c_str()) : true;
}

void COrleskView1::DeleteSelectedFromPool() {
  CPooledJob* pool = doc_ ? doc_->GetJobPool() : nullptr;
  if (!pool || !list_ || !app_.store || (intake_ && intake_->InPass())) return;
  const std::string work = app_.store->jobCombine, storeFolder = app_.store->storeFolder;
  const std::u16string storeList = MbToU16(app_.store->tagFile);
  auto selectedRow = [&](int r) { return (SendMessageW(list_, LVM_GETITEMSTATE, WPARAM(r), LVIS_SELECTED) & LVIS_SELECTED) != 0; };
  // The whole of a pooled job: its store-list entry and records, its files.
  auto removeJob = [&](CJobData* j) {
    const JobFileNames names = j->FileNames();
    if (!RemoveStoreListEntry(storeList, U16ToMb(names.third))) return false;
    DeleteStoreFile(work, names.second);
    DeleteStoreFile(work, names.first);
    DeleteStoreFile(storeFolder, names.third);
    uint32_t n = 0;
    for (const CPageData* p = j->GetFirstPage(); p && n < j->GetPageCount(); p = CJobData::Next(p), ++n) {
      DeleteStoreFile(work, p->FileNames().first);
      DeleteStoreFile(work, p->FileNames().second);
    }
    pool->DeleteJobByRow(j->GetRowNumber());
    return true;
  };
  int top = -1;
  bool pageRow = false;
  for (int r = JobListCount() - 1; r >= 0; --r) {
    if (!selectedRow(r)) continue;
    auto* node = reinterpret_cast<COrleskData*>(RowData(r));
    if (!node) break;
    if (node->GetType() == kJobNode) {
      if (!removeJob(static_cast<CJobData*>(node))) break;
      top = r;
      continue;
    }
    int up = r - 1;
    while (up >= 0 && !RowJob(up)) --up;
    CJobData* j = up >= 0 ? pool->FindJobByRow(uint32_t(up)) : nullptr;
    if (!j) break;
    const JobFileNames names = static_cast<CPageData*>(node)->FileNames();
    pageRow = true;
    if (j->GetPageCount() == 1 && j->GetFirstPage() && !CJobData::Next(j->GetFirstPage())) {
      // The job's only page: the job goes with it; its row is passed over.
      if (!removeJob(j)) break;
      DeleteStoreFile(work, names.third);
      top = up;
      r = up;
      continue;
    }
    j->DeletePage(uint32_t(r - up));
    DeleteStoreFile(work, names.second);
    DeleteStoreFile(work, names.third);
    top = r;
  }
  // The list is refilled whenever something was removed, also after a store
  // list that could not be rewritten: its rows must not name removed jobs.
  FillJobList(false);
  if (top >= 0) PreviewAfterDeletion(top, pageRow);
}

void COrleskView1::PreviewAfterDeletion(int t, bool pageRowRemoved) {
  CPooledJob* pool = doc_->GetJobPool();
  previewJob_ = nullptr;
  if (!pool->GetJobCount()) {
    for (int id : {kPreviewNext, kPreviewLast, kPreviewFirst, kPreviewPrevious}) EnableButton(id, false);
    ClearPreview();
    previewPath_.clear();
    previewPage_ = previewCount_ = 0;
    SetPositionText(PreviewPositionText(0, 0));
    return;
  }
  const int rows = JobListCount();
  if (rows <= 0) return;
  t = std::min(t, rows - 1);
  const int r = t == 0 ? 0 : t - 1;
  int selected = r;
  if (CJobData* j = RowJob(r)) {
    previewJob_ = j;
    previewPage_ = 1;
    previewCount_ = int(j->GetPageCount());
    if (j->GetFirstPage()) ShowPreviewPage(j->GetFirstPage());
    selected = pageRowRemoved ? t : r;
  } else {
    int up = r - 1;
    while (up >= 0 && !RowJob(up)) --up;
    CJobData* owner = up >= 0 ? pool->FindJobByRow(uint32_t(up)) : nullptr;
    auto* page = reinterpret_cast<CPageData*>(RowData(r));
    if (owner && page) {
      previewJob_ = owner;
      previewPage_ = int(page->GetNumber());
      previewCount_ = int(owner->GetPageCount());
      ShowPreviewPage(page);
    }
    selected = pageRowRemoved ? r : (owner ? int(owner->GetRowNumber()) : r);
  }
  SetRowState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  SetRowState(selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(list_, LVM_ENSUREVISIBLE, WPARAM(selected), FALSE);
}

}  // namespace zv::arr
