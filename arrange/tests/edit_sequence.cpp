#include "arrange/tests/edit_sequence.h"

#include <algorithm>
#include <fstream>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/sheet_marks.h"
#include "arrange/engine/work_files.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"
#include "platform/window/treeview.h"
#include "spool/job_store.h"

namespace zv::arr::test {

namespace fs = std::filesystem;

namespace {

constexpr UINT kMoveCommands[] = {32792, 32790, 32791, 32793, 32775, 32776, 32777, 32778};
constexpr uint32_t kDropFlagChoices[] = {0, 1, 2, 3, 0x8 | 2, 0x20 | 2, 0x28 | 3};

HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

std::string ItemText(HWND tree, HTREEITEM item, bool* live) {
  char16_t buf[128] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_HANDLE;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = 128;
  *live = SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) != 0;
  return U16ToMb(buf);
}

void SelectSome(EditSequence& s) {
  CMultiTree& t = s.Tree();
  t.SelectAll(false);
  const uint32_t n = 1 + s.choices.Next(4);
  for (uint32_t i = 0; i < n; ++i)
    if (HTREEITEM item = s.AnyItem()) t.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
}

void OpClick(EditSequence& s) {
  static constexpr UINT kFlags[] = {0, MK_CONTROL, MK_SHIFT, MK_CONTROL | MK_SHIFT};
  if (HTREEITEM item = s.AnyItem()) s.Click(item, kFlags[s.choices.Next(4)], true);
}

void OpSelect(EditSequence& s) { SelectSome(s); }

void OpExpand(EditSequence& s) {
  HTREEITEM item = s.AnyItem();
  if (item) SendMessageW(s.Tree().Hwnd(), TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(item));
}

void OpMove(EditSequence& s) {
  if (s.choices.Next(2)) SelectSome(s);
  SendMessageW(s.View().Hwnd(), WM_COMMAND, kMoveCommands[s.choices.Next(8)], 0);
}

void OpDrop(EditSequence& s) {
  if (s.choices.Next(2)) SelectSome(s);
  HTREEITEM target = s.AnyItem();
  if (!target) return;
  const uint32_t flags = kDropFlagChoices[s.choices.Next(sizeof kDropFlagChoices / sizeof *kDropFlagChoices)];
  if (flags == 1) {
    s.View().DropOnTree(target);
    return;
  }
  if (CCombinedJob* job = s.Doc().GetCombinedJob()) job->ClearPageFlag2();
  if (s.Doc().DropSelection(&s.Tree(), target, flags) != kDropRefused) s.View().RestoreTreeAfterDrop();
  s.View().RecomputeSheetMarks();
}

void OpDrag(EditSequence& s) {
  HTREEITEM from = s.AnyItem(), onto = s.AnyItem();
  CMultiTree& t = s.Tree();
  RECT a{}, b{};
  if (!from || !onto || !TreeView_GetItemRect(t.Hwnd(), from, &a, TRUE) || !TreeView_GetItemRect(t.Hwnd(), onto, &b, TRUE))
    return;
  const POINT p{a.left + 3, (a.top + a.bottom) / 2};
  PostMessageW(t.Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(WORD(p.x + 12), WORD(p.y + 3)));
  SendMessageW(t.Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(p.x), WORD(p.y)));
  if (!s.View().TreeDragging()) return;
  POINT q{b.left + 3, (b.top + b.bottom) / 2};
  ClientToScreen(t.Hwnd(), &q);
  ScreenToClient(s.View().Hwnd(), &q);
  SendMessageW(s.View().Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(WORD(q.x), WORD(q.y)));
  SendMessageW(s.View().Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(WORD(q.x), WORD(q.y)));
}

void OpAttributes(EditSequence& s) {
  static constexpr int kPerSheet[] = {1, 2, 4, 3};
  static constexpr int kPaper[] = {9, 8, 11, 13, 300};
  if (s.choices.Next(2)) SelectSome(s);
  CMultiTree& t = s.Tree();
  PageAttributes a;
  a.Duplex = int32_t(s.choices.Next(4));
  a.PagesPerSheet = kPerSheet[s.choices.Next(4)];
  a.PaperSize = kPaper[s.choices.Next(5)];
  const uint32_t bit = 1u << s.choices.Next(3);
  std::vector<HTREEITEM> items;
  t.GetSelectedItems(&items);
  if (!items.empty() && s.choices.Next(2)) s.Doc().LoadReferencePage(KeyOf(items.front()));
  for (HTREEITEM i : items) {
    if (i == t.GetRootItem()) continue;
    const HTREEITEM parent = t.GetParentItem(i);
    if (parent == t.GetRootItem())
      s.Doc().ApplyAttributes(0, KeyOf(i), a, &t, kMoveTopLevel | bit);
    else
      s.Doc().ApplyAttributes(KeyOf(parent), KeyOf(i), a, &t, bit);
  }
  s.Doc().PropagateSheetMarks();
}

void OpBlankPage(EditSequence& s) {
  CCombinedJob* job = s.Doc().GetCombinedJob();
  HTREEITEM item = s.AnyItem();
  if (!job || !item) return;
  COrleskData* node = job->FindNode(KeyOf(item));
  if (!node) return;
  if (job->GetPageCount() < kMostPages)
    s.Doc().AddBlankPage(job, node, &s.Tree(), node->GetKey(), int(s.choices.Next(2)));
  s.View().RecomputeSheetMarks();
}

// The tree's Delete and Separate commands (context menu or tool bar) on a
// chosen selection.
void OpDelete(EditSequence& s) {
  if (s.choices.Next(4)) SelectSome(s);
  SendMessageW(s.View().Hwnd(), WM_COMMAND, s.choices.Next(2) ? kTreeDelete : kToolDelete, 0);
}

void OpSeparate(EditSequence& s) {
  if (s.choices.Next(4)) SelectSome(s);
  SendMessageW(s.View().Hwnd(), WM_COMMAND, s.choices.Next(2) ? kTreeSeparate : kToolSeparate, 0);
}

void OpRename(EditSequence& s) {
  static constexpr const char16_t* kNames[] = {u"", u"Report.doc", u"..\\x", u"a/b"};
  CMultiTree& t = s.Tree();
  t.SelectAll(false);
  t.SetItemState(t.GetRootItem(), TVIS_SELECTED, TVIS_SELECTED);
  SendMessageW(t.Hwnd(), WM_KEYDOWN, 0x71, 0);
  if (auto edit = reinterpret_cast<HWND>(SendMessageW(t.Hwnd(), TVM_GETEDITCONTROL, 0, 0))) {
    SetWindowTextW(edit, kNames[s.choices.Next(4)]);
    SendMessageW(t.Hwnd(), TVM_ENDEDITLABELNOW, s.choices.Next(2), 0);
  }
}

void OpContextMenu(EditSequence& s) {
  HTREEITEM item = s.AnyItem();
  if (!item) return;
  QueueMenuAnswer(0);
  s.Click(item, 0, false);
  (void)TakeWindowEvents();
}

// A thumbnail dragged in the layout view: a page from its own slot to any
// row, side, slot and half of a slot, so that over a sequence every drop
// flag set comes up. Each drop hands one of the thumbnail flag sets to the
// document (or nothing); after it the sheet list has one row per sheet,
// and the assembly and the job list view's sheet-mark walk place every page
// on the same sheet, side and slot (for pages of 1, 2 or 4 pages per sheet
// in portrait or landscape: the two walks are written for those alone).
void ThumbnailDrop(EditSequence& s, COrleskView2& v) {
  CCombinedJob* job = s.Doc().GetCombinedJob();
  if (!job || !job->GetFirstPage()) return;
  std::vector<CPageData*> pages;
  for (CPageData* p = job->GetFirstPage(); p; p = job->GetNextPage(p)) pages.push_back(p);
  const size_t dragged = s.choices.Next(uint32_t(pages.size()));
  const int rows = int(SendMessageW(v.List(), LVM_GETITEMCOUNT, 0, 0));
  const int row = int(s.choices.Next(uint32_t(std::max(rows, 1)))), column = 2 + int(s.choices.Next(2));
  const int position = 1 + int(s.choices.Next(4)), half = int(s.choices.Next(5));
  {
    const HWND list = v.List();
    auto cell = [&](int r, int c) {
      RECT b{};
      b.top = c;
      b.left = LVIR_BOUNDS;
      SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(r), reinterpret_cast<LPARAM>(&b));
      return b;
    };
    // The slot rectangle of a position of a side (an empty back side takes
    // its front's layout); the cell's middle when the row has no page.
    auto slot = [&](int r, int c, int pos) {
      const RECT b = cell(r, c);
      SheetHit h;
      h.position = -1;
      if (!FindPageAtCellPosition(job, r, c, &h) && !FindPageAtCellPosition(job, r, 2, &h))
        return RECT{(b.left + b.right) / 2, (b.top + b.bottom) / 2, (b.left + b.right) / 2 + 1, (b.top + b.bottom) / 2 + 1};
      const POINT at{b.left, b.top};
      RECT out{};
      GetPageThumbRect(&at, &out, *h.page, *job, pos);
      return out;
    };
    auto to = [&](POINT pt, UINT msg) {
      ClientToScreen(list, &pt);
      ScreenToClient(v.Hwnd(), &pt);
      SendMessageW(v.Hwnd(), msg, 0, MAKELPARAM(WORD(pt.x), WORD(pt.y)));
    };
    const CPageData* page = pages[dragged];
    const int from = page->GetSheetNumber(), side = (page->GetPageFlags() & kPageLinked) ? 3 : 2;
    int own = 1;
    for (int pos = 1; pos <= 4; ++pos) {
      SheetHit h;
      h.position = pos;
      if (FindPageAtCellPosition(job, from, side, &h) && h.page == page) own = pos;
    }
    SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(from), FALSE);
    const RECT start = slot(from, side, own);
    NMLISTVIEW nm{};
    nm.hdr = NMHDR{list, UINT_PTR(kSheetList), LVN_BEGINDRAG};
    nm.iItem = from;
    nm.ptAction = POINT{(start.left + start.right) / 2, (start.top + start.bottom) / 2};
    SendMessageW(v.Hwnd(), WM_NOTIFY, kSheetList, reinterpret_cast<LPARAM>(&nm));
    if (!v.ThumbnailDragging()) return;
    SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    const RECT r = slot(row, column, position);
    const LONG mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2, w = (r.right - r.left) / 4,
               h = (r.bottom - r.top) / 4;
    const POINT at[5] = {{mx, my}, {r.left + w, my}, {r.right - w, my}, {mx, r.top + h}, {mx, r.bottom - h}};
    to(at[half], WM_MOUSEMOVE);
    to(at[half], WM_LBUTTONUP);
    (void)TakeWindowEvents();
    static constexpr uint32_t kThumbnailFlags[] = {0, 0x02, 0x22, 0x2A, 0x06, 0x0E, 0x1E};
    const uint32_t flags = v.LastDropFlags();
    if (std::find(std::begin(kThumbnailFlags), std::end(kThumbnailFlags), flags) == std::end(kThumbnailFlags)) {
      s.stepFailure = "a thumbnail drop with flags " + std::to_string(flags);
      return;
    }
    if (v.ThumbnailDragging() || GetCapture()) {
      s.stepFailure = "the drag outlived its release";
      return;
    }
    v.RebuildSheetList();
    struct Place {
      int32_t sheet;
      uint32_t bits;
      bool operator==(const Place&) const = default;
    };
    std::vector<Place> assembled;
    bool walked = true;
    int32_t last = -1;
    for (CPageData* p = job->GetFirstPage(); p; p = job->GetNextPage(p)) {
      assembled.push_back({p->GetSheetNumber(), p->GetPageFlags() & 0x31});
      last = std::max(last, p->GetSheetNumber());
      const uint32_t n = p->GetPagesPerSheet(), o = p->GetOrientation();
      walked = walked && (n == 1 || n == 2 || n == 4) && (o == 1 || o == 2);
    }
    const int shown = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    if (shown != last + 1) {
      s.stepFailure = std::to_string(shown) + " sheet rows for " + std::to_string(last + 1) + " sheets";
      return;
    }
    if (!walked) return;
    RecomputeSheetMarks(job);
    size_t i = 0;
    for (CPageData* p = job->GetFirstPage(); p; p = job->GetNextPage(p), ++i)
      if (!(assembled[i] == Place{p->GetSheetNumber(), p->GetPageFlags() & 0x31})) {
        s.stepFailure = U16ToMb(p->GetName()) + ": the assembly and the sheet marks place it apart";
        return;
      }
  }
}

// One to four thumbnail drops in one visit of the layout view.
void OpThumbnailDrop(EditSequence& s) {
  s.WithLayoutView([&](COrleskView2& v) {
    for (uint32_t n = 1 + s.choices.Next(4); n > 0 && s.stepFailure.empty(); --n) ThumbnailDrop(s, v);
  });
}

}  // namespace

const std::vector<EditSequence::Operation>& EditSequence::Operations() {
  static const std::vector<Operation> table = {
      {"click", OpClick},          {"select", OpSelect}, {"expand", OpExpand},       {"move", OpMove},
      {"drop", OpDrop},            {"drag", OpDrag},     {"attributes", OpAttributes}, {"blank page", OpBlankPage},
      {"rename", OpRename},        {"context menu", OpContextMenu}, {"delete", OpDelete},
      {"separate", OpSeparate},
      {"thumbnail drop", OpThumbnailDrop},
  };
  return table;
}

EditSequence::EditSequence(COrleskApp& app, EditChoices& c) : choices(c), context_(&app.Context()) {
  frame_ = std::make_unique<CMainFrame>(app.Context(), app.Store()->storeName);
  frame_->Create();
  ShowWindow(frame_->Hwnd(), SW_SHOWNORMAL);
  doc_ = std::make_unique<COrleskDoc>(app.Context(), nullptr);
  doc_->OnNewDocument();
  workFolder_ = MapPath(std::string_view(app.Store()->jobCombine));
  cmbFolder_ = MapPath(WorkFolder(app.Store()->jobCombine).Path());
  std::error_code ec;
  fs::remove_all(cmbFolder_, ec);
  fs::create_directories(cmbFolder_, ec);
  outside_ = OutsideFiles();
  auto file = [&] {
    const std::string name = "CMB" + std::to_string(files_++) + ".tmp";
    std::ofstream(cmbFolder_ / name) << name;
    return MbToU16(name);
  };
  CCombinedJob* job = doc_->GetCombinedJob();
  const uint32_t tops = 2 + choices.Next(5);
  for (uint32_t t = 0; t < tops; ++t) {
    JobSettings s;
    s.pagesPerSheet = 1 + int(choices.Next(2));
    s.duplex = int(choices.Next(2));
    s.orientation = 1;
    s.paperSize = 9;
    s.colorMode = 1 + int(choices.Next(2));
    s.resolution = 600;
    const std::u16string top = MbToU16("N" + std::to_string(t));
    if (choices.Next(3)) {
      s.documentName = top;
      JobFileNames none;
      auto* j = new CJobData(&s, &none);
      j->SetNodeName(top);
      const uint32_t pages = 1 + choices.Next(4);
      for (uint32_t p = 0; p < pages; ++p) {
        JobSettings ps = s;
        ps.documentName = top + u"." + MbToU16(std::to_string(p));
        JobFileNames n{file(), file(), u""};
        j->AppendPage(&ps, &n);
        j->SetPageCount(j->GetPageCount() + 1);
      }
      if (choices.Next(2)) j->SetFlags(kNodeExpanded);
      job->InsertNode(kJobNode, j, 0, true);
    } else {
      s.documentName = top;
      JobFileNames n{file(), file(), u""};
      job->InsertNode(kPageNode, new CPageData(s, n), 0, true);
    }
  }
  view_ = std::make_unique<COrleskView1>(app.Context(), doc_.get(), frame_.get(), &store_, &running_);
  view_->CreateIn(frame_->Hwnd());
  view_->OnInitialUpdate();
  (void)TakeWindowEvents();
}

EditSequence::~EditSequence() {
  view_.reset();
  frame_.reset();
  ClearAnswers();
  (void)TakeWindowEvents();
  std::error_code ec;
  fs::remove_all(cmbFolder_, ec);
}

std::vector<std::string> EditSequence::OutsideFiles() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(workFolder_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path p = it->path();
    const std::string rel = p.lexically_relative(workFolder_).generic_string();
    if (rel.rfind(cmbFolder_.filename().string(), 0) == 0) continue;
    std::error_code e2;
    out.push_back(rel + " " + std::to_string(it->is_regular_file(e2) ? fs::file_size(p, e2) : 0));
  }
  std::sort(out.begin(), out.end());
  return out;
}

HTREEITEM EditSequence::AnyItem() {
  CMultiTree& t = Tree();
  std::vector<HTREEITEM> visible;
  for (HTREEITEM i = t.GetRootItem(); i; i = t.GetNextVisible(i)) visible.push_back(i);
  if (visible.empty()) return nullptr;
  return visible[choices.Next(uint32_t(visible.size()))];
}

void EditSequence::Click(HTREEITEM item, UINT flags, bool left) {
  CMultiTree& t = Tree();
  RECT r{};
  if (!TreeView_GetItemRect(t.Hwnd(), item, &r, TRUE)) return;
  const POINT p{r.left + 3, (r.top + r.bottom) / 2};
  PostMessageW(t.Hwnd(), left ? WM_LBUTTONUP : WM_RBUTTONUP, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
  SendMessageW(t.Hwnd(), left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
}

std::vector<std::string> EditSequence::CmbFiles() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cmbFolder_, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void EditSequence::WithLayoutView(const std::function<void(COrleskView2&)>& f) {
  SetWindowLongPtrW(view_->Hwnd(), GWLP_ID, 0);
  ShowWindow(view_->Hwnd(), SW_HIDE);
  {
    COrleskView2 layout(*context_, doc_.get(), frame_.get());
    if (layout.CreateIn(frame_->Hwnd())) {
      ShowWindow(layout.Hwnd(), SW_SHOW);
      layout.OnInitialUpdate();
      frame_->RecalcLayout();
      f(layout);
    }
  }
  SetWindowLongPtrW(view_->Hwnd(), GWLP_ID, LONG_PTR(kViewId));
  ShowWindow(view_->Hwnd(), SW_SHOW);
  frame_->RecalcLayout();
  view_->BuildCombinedJobTree();
  view_->RecomputeSheetMarks();
}

bool EditSequence::Step(std::string* failure) {
  const auto& ops = Operations();
  const Operation& op = ops[choices.Next(uint32_t(ops.size()))];
  cmbBefore_ = CmbFiles();
  stepFailure.clear();
  op.run(*this);
  if (!stepFailure.empty()) {
    if (failure) *failure = std::string(op.name) + ": " + stepFailure;
    return false;
  }
  if (Check(failure)) return true;
  if (failure) *failure = std::string(op.name) + ": " + *failure;
  return false;
}

bool EditSequence::Check(std::string* failure) {
  auto fail = [&](const std::string& why) {
    if (failure) *failure = why;
    return false;
  };
  CCombinedJob* job = doc_->GetCombinedJob();
  CMultiTree& t = Tree();
  const HWND h = t.Hwnd();
  const HTREEITEM root = t.GetRootItem();
  if (!job || !root) return fail("no combined job or no root item");
  std::vector<std::string> named;
  auto hasFile = [&](const std::u16string& name) {
    std::error_code ec;
    if (!name.empty()) named.push_back(U16ToMb(name));
    return name.empty() || fs::is_regular_file(cmbFolder_ / U16ToMb(name), ec);
  };
  auto checkItem = [&](const COrleskData* n, HTREEITEM parent) {
    bool live = false;
    const std::string text = ItemText(h, ItemOf(n->GetKey()), &live);
    if (!n->GetKey() || !live) return fail(U16ToMb(n->GetName()) + ": its key is no live item");
    if (t.GetParentItem(ItemOf(n->GetKey())) != parent) return fail(U16ToMb(n->GetName()) + ": its item is elsewhere");
    if (text != U16ToMb(n->GetName())) return fail(U16ToMb(n->GetName()) + ": its item shows " + text);
    return true;
  };
  int nodes = 0, pages = 0;
  HTREEITEM item = Next(h, root, TVGN_CHILD);
  for (COrleskData* n = job->GetFirstNode(); n; n = n->GetNext(), ++nodes) {
    if (!checkItem(n, root)) return false;
    if (ItemOf(n->GetKey()) != item) return fail(U16ToMb(n->GetName()) + ": the tree's order differs");
    item = Next(h, item, TVGN_NEXT);
    if (n->GetType() == kJobNode) {
      auto* j = static_cast<CJobData*>(n);
      uint32_t count = 0;
      HTREEITEM child = Next(h, ItemOf(j->GetKey()), TVGN_CHILD);
      for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p), ++count) {
        if (!checkItem(p, ItemOf(j->GetKey()))) return false;
        if (ItemOf(p->GetKey()) != child) return fail(U16ToMb(p->GetName()) + ": the job's order differs");
        child = Next(h, child, TVGN_NEXT);
        for (const std::u16string* f : {&p->FileNames().first, &p->FileNames().second, &p->FileNames().third})
          if (!hasFile(*f)) return fail(U16ToMb(p->GetName()) + ": its file " + U16ToMb(*f) + " is gone");
      }
      if (child) return fail(U16ToMb(j->GetName()) + ": an item without page");
      if (count != j->GetPageCount())
        return fail(U16ToMb(j->GetName()) + ": page count " + std::to_string(j->GetPageCount()) + " for " +
                    std::to_string(count) + " pages");
      pages += int(count);
    } else {
      auto* p = static_cast<CPageData*>(n);
      for (const std::u16string* f : {&p->FileNames().first, &p->FileNames().second, &p->FileNames().third})
        if (!hasFile(*f)) return fail(U16ToMb(p->GetName()) + ": its file " + U16ToMb(*f) + " is gone");
      ++pages;
    }
  }
  if (item) return fail("a top-level item without node");
  if (nodes != job->GetNodeCount()) return fail("node count " + std::to_string(job->GetNodeCount()) + " for " + std::to_string(nodes));
  if (pages != job->GetPageCount() || pages > kMostPages) return fail("page count " + std::to_string(pages));
  if (OutsideFiles() != outside_) return fail("the work folder changed beside CMB_FOLDER");
  // No step leaves a new file behind that no node names (a failed blank
  // page's files). Files a node named before the step may stay: a
  // separated job's settings and list files and a deleted page's settings
  // file inside a job are kept until the folder is cleared.
  std::sort(named.begin(), named.end());
  for (const std::string& f : CmbFiles())
    if (!std::binary_search(named.begin(), named.end(), f) && !std::binary_search(cmbBefore_.begin(), cmbBefore_.end(), f))
      return fail("CMB_FOLDER holds " + f + ", which no node names");
  return true;
}

}  // namespace zv::arr::test
