#include "arrange/tests/edit_sequence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "arrange/app/cj_archive.h"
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

// A regular file of a folder listed once: a plain name is looked up in the
// folder's sorted regular files, anything else (a name with a separator, a
// dot name) is asked of the file system.
bool Listed(const std::vector<std::string>& regular, const fs::path& folder, const std::string& name) {
  if (name.find_first_of("/\\") == std::string::npos && name != "." && name != "..")
    return std::binary_search(regular.begin(), regular.end(), name);
  std::error_code ec;
  return fs::is_regular_file(folder / name, ec);
}

// A folder's entries read once for a check, as a directory iterator of the
// standard library gives them (no "." or "..", a link's type that of what
// it names, no descent into a linked folder), each entry's size taken only
// for a regular file, relative to the folder's descriptor: the checks list
// two folders after every step, and the library's iterators made several
// path objects per entry (two fifths of the target's allocations) and
// walked each entry's whole path for its size.
struct Entry {
  std::string rel;  // the name below the listed folder, '/' between levels
  int depth = 0;
  bool regular = false;
  bool folder = false;  // a folder itself, not a link to one
  bool link = false;
  off_t size = 0;       // a regular file's
};

// visit returns true to descend into the entry when it is a folder; sizes:
// regular files' sizes are wanted (else a regular file is known by its
// entry's type alone, and only a link is looked at).
template <typename Visit>
void ListFolder(int at, const char* name, const std::string& prefix, bool sizes, Visit&& visit, int depth = 0) {
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    Entry e;
    e.rel = prefix + d->d_name;
    e.depth = depth;
    unsigned char type = d->d_type;
    struct stat st {};
    if (type == DT_UNKNOWN && fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    e.folder = type == DT_DIR;
    e.link = type == DT_LNK;
    if (type == DT_REG && !sizes) {
      e.regular = true;
    } else if (type == DT_REG || type == DT_LNK) {
      e.regular = fstatat(fd, d->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
      if (e.regular) e.size = st.st_size;
    }
    if (visit(e) && type == DT_DIR) ListFolder(fd, d->d_name, e.rel + "/", sizes, visit, depth + 1);
  }
  closedir(dir);
}

constexpr uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;
constexpr uint32_t kFileWatched = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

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
  SendMessageW(s.ViewWindow(), WM_COMMAND, kMoveCommands[s.choices.Next(8)], 0);
}

void OpDrop(EditSequence& s) {
  if (s.Layout()) return;  // the tree drops of the job list view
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
  if (s.Layout()) return;
  HTREEITEM from = s.AnyItem(), onto = s.AnyItem();
  CMultiTree& t = s.Tree();
  RECT a{}, b{};
  if (!from || !onto || !TreeView_GetItemRect(t.Hwnd(), from, &a, TRUE) || !TreeView_GetItemRect(t.Hwnd(), onto, &b, TRUE))
    return;
  const POINT p{a.left + 3, (a.top + a.bottom) / 2};
  // A drag starts on the item's label. An item scrolled out of the tree's
  // client area still has its rectangle, and a press there starts a rubber
  // band, which only a button release ends: the sequence posts none, so it
  // would wait for ever. Such a drag is not made.
  TVHITTESTINFO hit{p, 0, nullptr};
  SendMessageW(t.Hwnd(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (hit.hItem != from || !(hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))) return;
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
  s.AfterModelChange();
}

void OpBlankPage(EditSequence& s) {
  CCombinedJob* job = s.Doc().GetCombinedJob();
  HTREEITEM item = s.AnyItem();
  if (!job || !item) return;
  COrleskData* node = job->FindNode(KeyOf(item));
  if (!node) return;
  if (job->GetPageCount() < kMostPages)
    s.Doc().AddBlankPage(job, node, &s.Tree(), node->GetKey(), int(s.choices.Next(2)));
  s.AfterModelChange();
}

// The tree's Delete and Separate commands (context menu or tool bar) on a
// chosen selection.
void OpDelete(EditSequence& s) {
  if (s.choices.Next(4)) SelectSome(s);
  SendMessageW(s.ViewWindow(), WM_COMMAND, s.choices.Next(2) ? kTreeDelete : kToolDelete, 0);
}

void OpSeparate(EditSequence& s) {
  if (s.choices.Next(4)) SelectSome(s);
  SendMessageW(s.ViewWindow(), WM_COMMAND, s.choices.Next(2) ? kTreeSeparate : kToolSeparate, 0);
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

// ---- Rows of the pool: added to the combined job (button 1014) or deleted
// from the pool (button 1024) ----
void OpAddRows(EditSequence& s) {
  if (s.Layout()) return;  // the job list's rows
  s.SelectRows();
  SendMessageW(s.View().Hwnd(), WM_COMMAND, kAddButton, 0);
  (void)TakeWindowEvents();
}

void OpDeleteRows(EditSequence& s) {
  if (s.Layout()) return;
  s.SelectRows();
  SendMessageW(s.View().Hwnd(), WM_COMMAND, kDeleteButton, 0);
}

void OpContextMenu(EditSequence& s) {
  HTREEITEM item = s.AnyItem();
  if (!item) return;
  // Dismissed, or in the layout view an item of menu 129 chosen (its
  // command comes back through the frame).
  const int answer = s.Layout() ? int(s.choices.Next(16)) : 0;
  QueueMenuAnswer(answer);
  s.Click(item, 0, false);
  MSG m;
  while (PeekMessageW(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageW(&m);
  (void)TakeWindowEvents();
}

// ---- The layout view ----------------------------------------------------------------

void OpSwitchView(EditSequence& s) { s.SwitchView(); }

// A value of a setting choice (with one no entry has), sent as the combo
// box sends its selection change.
void OpChoice(EditSequence& s) {
  COrleskView2* layout = s.Layout();
  if (!layout) return;
  static constexpr int kValues[3][5] = {{0, 1, 2, 3, 7}, {1, 2, 4, 3, 1}, {9, 8, 12, 13, 300}};
  if (s.choices.Next(2)) SelectSome(s);
  if (s.choices.Next(4) == 0) s.Doc().GetCombinedJob()->SetFourPageOrder(s.choices.Next(2) * 2);
  const uint32_t i = s.choices.Next(3);
  const int v = kValues[i][s.choices.Next(5)];
  CMainFrame& f = s.Frame();
  if (i == 0) f.SelectFirstCombo(v);
  if (i == 1) f.SelectSecondCombo(v);
  if (i == 2) f.SelectThirdCombo(v);
  SendMessageW(f.ToolBar(), WM_COMMAND, MAKEWPARAM(32782 + i, CBN_SELCHANGE), reinterpret_cast<LPARAM>(f.Combo(int(i))));
}

// A left or right click somewhere in the sheet list's cells.
void OpThumbClick(EditSequence& s) {
  COrleskView2* layout = s.Layout();
  if (!layout) return;
  const int rows = int(SendMessageW(layout->List(), LVM_GETITEMCOUNT, 0, 0));
  RECT r{};
  r.top = 2 + int(s.choices.Next(2));
  r.left = LVIR_BOUNDS;
  if (!SendMessageW(layout->List(), LVM_GETSUBITEMRECT, WPARAM(s.choices.Next(uint32_t(rows + 1))), reinterpret_cast<LPARAM>(&r)))
    return;
  const LPARAM at = MAKELPARAM(r.left + int(s.choices.Next(uint32_t(std::max(1L, long(r.right - r.left))))),
                               r.top + int(s.choices.Next(uint32_t(std::max(1L, long(r.bottom - r.top))))));
  const bool right = s.choices.Next(4) == 0;
  if (right) QueueMenuAnswer(0);
  PostMessageW(layout->List(), right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
  SendMessageW(layout->List(), right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
  (void)TakeWindowEvents();
}

void OpRotate(EditSequence& s) {
  static constexpr UINT kTurns[] = {32780, 32781, 32802, 32806};
  if (!s.Layout()) return;
  if (s.choices.Next(2)) SelectSome(s);
  SendMessageW(s.Frame().Hwnd(), WM_COMMAND, kTurns[s.choices.Next(4)], 0);
}

void OpQuickArchive(EditSequence& s) {
  COrleskView2* layout = s.Layout();
  if (!layout) return;
  SendMessageW(layout->Hwnd(), WM_COMMAND, MAKEWPARAM(s.choices.Next(2) ? kQuickSave : kQuickLoad, BN_CLICKED), 0);
  ClearAnswers();
  (void)TakeWindowEvents();
}

// The quick archive as the application keeps it, in the sequence's folder.
struct QuickArchive : LayoutViewOperations {
  explicit QuickArchive(EditSequence& s) : s_(s) {}
  void ShowJobListView() override {}
  void Print() override {}
  void QuickSave(const std::u16string& folder, const std::u16string& name) override {
    std::error_code ec;
    fs::create_directories(MapPath(std::u16string_view(folder)), ec);
    if (s_.Layout()) s_.Doc().SaveCombinedJobArchive(folder, name, &s_.Layout()->Tree(), u"save");
  }
  void QuickLoad(const std::u16string& folder, const std::u16string& name) override {
    if (s_.Layout()) s_.Doc().LoadCombinedJobArchive(folder, name, &s_.Layout()->Tree(), u"load");
  }
  EditSequence& s_;
};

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

// A thumbnail drop in the layout view shown (one a step, so that the step's
// check of the files it made holds for each drop).
void OpThumbnailDrop(EditSequence& s) {
  if (COrleskView2* v = s.Layout()) ThumbnailDrop(s, *v);
}

}  // namespace

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

void FolderWatch::Restart(std::vector<std::string> ignoredPrefixes) {
  first_ = -1;
  ignored_ = std::move(ignoredPrefixes);
  trusted_ = fd_ >= 0;
  (void)Changed();  // drops what happened before
  trusted_ = fd_ >= 0;
}

void FolderWatch::Add(const std::string& folder) {
  const int w = fd_ >= 0 ? inotify_add_watch(fd_, folder.c_str(), kWatched) : -1;
  if (w < 0) {
    trusted_ = false;
    return;
  }
  if (first_ < 0) first_ = w;
}

void FolderWatch::AddFile(const std::string& file) {
  const int w = fd_ >= 0 ? inotify_add_watch(fd_, file.c_str(), kFileWatched) : -1;
  if (w < 0) trusted_ = false;
}

bool FolderWatch::Changed() {
  if (!trusted_) return true;
  alignas(inotify_event) char buf[8192];
  bool changed = false;
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;  // nothing more (EAGAIN)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += ssize_t(sizeof *e + e->len);
      if (e->wd == first_ && e->len && !(e->mask & IN_Q_OVERFLOW) &&
          std::any_of(ignored_.begin(), ignored_.end(), [&](const std::string& p) {
            return std::strncmp(e->name, p.c_str(), p.size()) == 0;
          }))
        continue;
      changed = true;
    }
  }
  if (changed) trusted_ = false;  // changed until the next Restart
  return changed;
}

const std::vector<EditSequence::Operation>& EditSequence::Operations() {
  static const std::vector<Operation> table = {
      {"click", OpClick},          {"select", OpSelect}, {"expand", OpExpand},       {"move", OpMove},
      {"drop", OpDrop},            {"drag", OpDrag},     {"attributes", OpAttributes}, {"blank page", OpBlankPage},
      {"rename", OpRename},        {"context menu", OpContextMenu}, {"delete", OpDelete},
      {"separate", OpSeparate},    {"add rows", OpAddRows}, {"delete rows", OpDeleteRows},
      {"switch view", OpSwitchView}, {"choice", OpChoice},
      {"thumbnail click", OpThumbClick}, {"rotate", OpRotate}, {"quick archive", OpQuickArchive},
      {"thumbnail drop", OpThumbnailDrop},
  };
  return table;
}

EditSequence::EditSequence(COrleskApp& app, EditChoices& c) : choices(c), jobStore_(app.Store()), app_(app) {
  frame_ = std::make_unique<CMainFrame>(app.Context(), app.Store()->storeName);
  frame_->Create();
  ShowWindow(frame_->Hwnd(), SW_SHOWNORMAL);
  doc_ = std::make_unique<COrleskDoc>(app.Context(), nullptr);
  doc_->OnNewDocument();
  workFolder_ = MapPath(std::string_view(app.Store()->jobCombine));
  quickFolder_ = workFolder_ / U16ToMb(kStoredJobFolder);
  frame_->SetCommandHandler(
      [](void* me, UINT id, UINT code) {
        auto* s = static_cast<EditSequence*>(me);
        if (s->Layout()) return s->Layout()->OnFrameCommand(id, code);
        return code == 0 && s->View().OnCommand(id);
      },
      this);
  quick_ = std::make_unique<QuickArchive>(*this);
  cmbFolder_ = MapPath(WorkFolder(app.Store()->jobCombine).Path());
  std::error_code ec;
  fs::remove_all(cmbFolder_, ec);
  fs::remove_all(quickFolder_, ec);
  fs::create_directories(cmbFolder_, ec);
  tagFile_ = MapPath(std::string_view(app.Store()->tagFile));
  fs::remove(tagFile_, ec);
  // Kept for the process: removing a watch or closing its descriptor waits
  // for the kernel's readers of the watch lists to finish (a few
  // milliseconds of waiting a sequence).
  static FolderWatch cmbWatch, outsideWatch;
  cmbWatch_ = &cmbWatch;
  outsideWatch_ = &outsideWatch;
  cmbWatch_->Untrust();
  outsideWatch_->Untrust();
  for (uint32_t n = 1 + choices.Next(3); n > 0; --n) AddPooledJob();
  RefreshOutside();
  outside_ = outsideList_;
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

void EditSequence::AddPooledJob() {
  const spl::JobStore& store = *jobStore_;
  const std::string key = "Q" + std::to_string(pooled_++);
  const std::string entry = key + ".TMP";
  const uint32_t pages = 1 + choices.Next(3);
  JobSettings s;
  s.documentName = MbToU16("pooled " + key);
  s.pageCount = int(pages);
  s.resolution = 600;
  s.colorMode = 1 + int(choices.Next(2));
  s.paperSize = 9;
  s.pagesPerSheet = choices.Next(3) ? 1 : 4;
  s.layoutOrder = int(choices.Next(4));
  const JobFileNames names{MbToU16("L" + key + ".tmp"), MbToU16("S" + key + "1.tmp"), MbToU16(entry)};
  CPooledJob* pool = doc_->GetJobPool();
  CJobData* j = pool->FindJobByIndex(uint32_t(pool->AddJob(&s, &names)));
  auto write = [&](const std::string& name) {
    std::ofstream(workFolder_ / name) << "bytes of " << name;
    poolFiles_.push_back(name);
  };
  write("L" + key + ".tmp");
  std::ofstream(MapPath(std::string_view(store.storeFolder)) / entry) << "entry " << key;
  spl::AppendListEntry(store.tagFile, entry, true);
  storeEntries_.push_back(entry);
  for (uint32_t i = 1; i <= pages; ++i) {
    const std::string n = std::to_string(i);
    JobSettings ps = s;
    ps.pageNumber = int(i);
    ps.documentName = MbToU16(key + " page " + n);
    const bool preview = choices.Next(2) != 0;
    const JobFileNames pn{MbToU16("S" + key + n + ".tmp"), MbToU16("P" + key + n + ".tmp"),
                          preview ? MbToU16("B" + key + n + ".bmp") : u""};
    j->AppendPage(&ps, &pn);
    write("S" + key + n + ".tmp");
    write("P" + key + n + ".tmp");
    if (preview) write("B" + key + n + ".bmp");
  }
  if (choices.Next(2)) j->SetExpanded(true);
}

void EditSequence::SelectRows() {
  const HWND list = view_->List();
  LVITEMW it{};
  it.stateMask = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&it));
  const int rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  if (rows <= 0) return;
  it.state = LVIS_SELECTED;
  for (uint32_t n = 1 + choices.Next(3); n > 0; --n)
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(choices.Next(uint32_t(rows))), reinterpret_cast<LPARAM>(&it));
}

std::vector<std::string> EditSequence::PooledFiles(const CJobData* j) const {
  std::vector<std::string> out{U16ToMb(j->FileNames().first)};
  for (const CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
    for (const std::u16string* f : {&p->FileNames().first, &p->FileNames().second, &p->FileNames().third})
      if (!f->empty()) out.push_back(U16ToMb(*f));
  return out;
}

bool EditSequence::CheckPool(const std::vector<std::string>& files, std::string* why) const {
  auto fail = [&](const std::string& w) {
    *why = w;
    return false;
  };
  const CPooledJob* pool = doc_->GetJobPool();
  int rows = 0, jobs = 0;
  std::vector<std::string> held;
  for (const CJobData* j = pool->GetFirstJob(); j; j = CJobData::NextJob(j), ++jobs) {
    uint32_t pages = 0;
    for (const CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) ++pages;
    if (pages != j->GetPageCount() || pages == 0)
      return fail("pooled " + U16ToMb(j->GetName()) + ": page count " + std::to_string(j->GetPageCount()) + " for " +
                  std::to_string(pages) + " pages");
    rows += 1 + (j->IsExpanded() ? int(pages) : 0);
    for (const std::string& f : PooledFiles(j))
      if (!Listed(files, workFolder_, f)) return fail("pooled " + U16ToMb(j->GetName()) + ": " + f + " is gone");
    held.push_back(U16ToMb(j->FileNames().third));
  }
  if (jobs != pool->GetJobCount()) return fail("pool count " + std::to_string(pool->GetJobCount()));
  // The job list shows the pool (the layout view has no such list).
  const int shown = view_ ? int(SendMessageW(view_->List(), LVM_GETITEMCOUNT, 0, 0)) : rows;
  if (shown != rows) return fail("the list shows " + std::to_string(shown) + " rows for " + std::to_string(rows));
  // Every pooled job keeps its store-list entry; a deleted job's is gone.
  // Read by its host path, mapped once for the sequence.
  auto bytes = ReadWholeFileBytes(tagFile_);
  std::vector<std::string> listed = bytes ? spl::WalkListFile(*bytes) : std::vector<std::string>{};
  std::sort(listed.begin(), listed.end());
  std::sort(held.begin(), held.end());
  if (listed != held) return fail("the store list holds " + std::to_string(listed.size()) + " entries for " +
                                  std::to_string(held.size()) + " pooled jobs");
  return true;
}

EditSequence::~EditSequence() {
  layout_.reset();
  view_.reset();
  frame_.reset();
  ClearAnswers();
  (void)TakeWindowEvents();
  std::error_code ec;
  fs::remove_all(cmbFolder_, ec);
  for (const std::string& f : poolFiles_) fs::remove(workFolder_ / f, ec);
  for (const std::string& e : storeEntries_) fs::remove(MapPath(std::string_view(jobStore_->storeFolder)) / e, ec);
  fs::remove(tagFile_, ec);
  fs::remove_all(quickFolder_, ec);
}

void EditSequence::SwitchView() {
  if (layout_) {
    layout_.reset();
    view_ = std::make_unique<COrleskView1>(app_.Context(), doc_.get(), frame_.get(), &store_, &running_);
    view_->CreateIn(frame_->Hwnd());
    view_->OnInitialUpdate();
  } else {
    view_.reset();
    layout_ = std::make_unique<COrleskView2>(app_.Context(), doc_.get(), frame_.get());
    layout_->CreateIn(frame_->Hwnd());
    layout_->SetOperations(quick_.get());
    layout_->OnInitialUpdate();
  }
  (void)TakeWindowEvents();
}

void EditSequence::AfterModelChange() {
  if (layout_)
    layout_->RebuildSheetList();
  else
    view_->RecomputeSheetMarks();
}

std::vector<std::string> EditSequence::OutsideFiles(std::vector<std::string>* regular, FolderWatch* watch) const {
  std::vector<std::string> out;
  if (regular) regular->clear();
  // Names relative to the work folder, '/' between a folder's name and its
  // entries'; what lies in a left-out folder is left out with it, and the
  // quick archive's start key, which the save writes beside CMB_FOLDER.
  const std::string cmb = cmbFolder_.filename().string(), quick = quickFolder_.filename().string();
  const std::string attestation = U16ToMb(kAttestationFile);
  ListFolder(AT_FDCWD, workFolder_.c_str(), "", true, [&](const Entry& e) {
    if (e.rel.rfind(cmb, 0) == 0 || e.rel.rfind(quick, 0) == 0) return false;
    // Before its entries are read; a file by itself, whose size any of its
    // names may change.
    if (watch && e.link) watch->Untrust();
    if (watch && e.folder) watch->Add((workFolder_ / e.rel).string());
    if (watch && e.regular) watch->AddFile((workFolder_ / e.rel).string());
    if (e.rel == attestation) return true;
    if (e.regular && regular && e.depth == 0) regular->push_back(e.rel);
    out.push_back(e.rel + " " + std::to_string(e.regular ? e.size : 0));
    return true;
  });
  std::sort(out.begin(), out.end());
  if (regular) std::sort(regular->begin(), regular->end());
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

std::vector<std::string> EditSequence::CmbFiles(std::vector<std::string>* regular, FolderWatch* watch) const {
  std::vector<std::string> out;
  if (regular) regular->clear();
  ListFolder(AT_FDCWD, cmbFolder_.c_str(), "", false, [&](const Entry& e) {
    if (watch && e.link) watch->Untrust();
    out.push_back(e.rel);
    if (regular && e.regular) regular->push_back(e.rel);
    return false;
  });
  std::sort(out.begin(), out.end());
  if (regular) std::sort(regular->begin(), regular->end());
  return out;
}

void EditSequence::RefreshCmb(bool keepOld) {
  if (!cmbWatch_->Changed()) return;
  if (keepOld) {
    cmbBefore_ = std::move(cmbList_);
    cmbBeforeKept_ = true;
  }
  cmbWatch_->Restart();
  cmbWatch_->Add(cmbFolder_.string());
  cmbList_ = CmbFiles(&cmbRegular_, cmbWatch_);
}

void EditSequence::RefreshOutside() {
  if (!outsideWatch_->Changed()) return;
  outsideWatch_->Restart({cmbFolder_.filename().string(), quickFolder_.filename().string()});
  outsideWatch_->Add(workFolder_.string());
  outsideList_ = OutsideFiles(&outsideRegular_, outsideWatch_);
}

bool EditSequence::Step(std::string* failure) {
  const auto& ops = Operations();
  const Operation& op = ops[choices.Next(uint32_t(ops.size()))];
  // CMB_FOLDER before the step: its listing, made again if anything changed
  // it since (a view switched from outside a step, say).
  RefreshCmb(false);
  cmbBeforeKept_ = false;
  inStep_ = true;
  stepFailure.clear();
  op.run(*this);
  if (!stepFailure.empty()) {
    inStep_ = false;
    if (failure) *failure = std::string(op.name) + ": " + stepFailure;
    return false;
  }
  const bool ok = Check(failure);
  inStep_ = false;
  if (ok) return true;
  if (failure) *failure = std::string(op.name) + ": " + *failure;
  return false;
}

// The layout view's sheets: one list row per sheet, and the sheet
// assembly and the job list view's sheet-mark walk agree on every page's
// sheet, back side and slot (page flags 0x01 and 0x30), its pin to a back
// side (0x08), its orientation and layout order and the turned mark. The
// walk is run on the model the assembly left and the assembly then again,
// so that the view goes on with its own result. No difference is allowed:
// the two walks part only for orientations other than 1 and 2 (which the
// assembly counts as landscape for a 2-up sheet's order), and no step here
// makes one.
bool EditSequence::CheckSheets(std::string* failure) {
  auto fail = [&](const std::string& why) {
    if (failure) *failure = why;
    return false;
  };
  CCombinedJob* job = doc_->GetCombinedJob();
  layout_->RebuildSheetList();
  struct Mark {
    int32_t sheet;
    uint32_t flags, orientation, order, turned;
    bool operator==(const Mark&) const = default;
  };
  auto marks = [&] {
    std::vector<Mark> out;
    for (CPageData* p = job->GetFirstPage(); p; p = job->GetNextPage(p))
      out.push_back({p->GetSheetNumber(), p->GetPageFlags() & 0x39u, p->GetOrientation(), p->GetLayoutOrder(),
                     p->GetFlags() & kNodeTurned});
    return out;
  };
  const std::vector<Mark> assembled = marks();
  const int rows = int(SendMessageW(layout_->List(), LVM_GETITEMCOUNT, 0, 0));
  const int sheets = assembled.empty() ? 0 : assembled.back().sheet + 1;
  if (rows != sheets) return fail(std::to_string(rows) + " rows for " + std::to_string(sheets) + " sheets");
  RecomputeSheetMarks(job);
  const std::vector<Mark> walked = marks();
  layout_->RebuildSheetList();
  for (size_t i = 0; i < assembled.size(); ++i)
    if (!(assembled[i] == walked[i]))
      return fail("page " + std::to_string(i) + ": sheet " + std::to_string(assembled[i].sheet) + " flags " +
                  std::to_string(assembled[i].flags) + " assembled, sheet " + std::to_string(walked[i].sheet) +
                  " flags " + std::to_string(walked[i].flags) + " walked");
  return true;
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
  // Each folder is listed at most once for the whole check (CMB_FOLDER's
  // regular files here, the work folder's below), and only when its watch
  // saw something change since its last listing; a name is looked up in the
  // listing rather than asked of the file system one by one. The folder
  // before: that at the step's start (in a step), at the last listing (a
  // check outside a step), none (a first check outside a step).
  const bool first = !checked_ && !inStep_;
  if (!inStep_) cmbBeforeKept_ = false;
  RefreshCmb(!cmbBeforeKept_);
  checked_ = true;
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& cmbBefore = first ? kNone : cmbBeforeKept_ ? cmbBefore_ : cmbList_;
  const std::vector<std::string>& cmbRegular = cmbRegular_;
  std::vector<std::string> named;
  auto hasFile = [&](const std::u16string& name) {
    if (name.empty()) return true;
    named.push_back(U16ToMb(name));
    return Listed(cmbRegular, cmbFolder_, named.back());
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
      // A job's own page-list and settings files (its third name is its
      // store-list entry).
      for (const std::u16string* f : {&j->FileNames().first, &j->FileNames().second})
        if (!hasFile(*f)) return fail(U16ToMb(j->GetName()) + ": its file " + U16ToMb(*f) + " is gone");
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
  // Beside CMB_FOLDER nothing is new or changed, and only the files of what
  // was deleted from the pool are gone.
  RefreshOutside();
  const std::vector<std::string>& now = outsideList_;
  const std::vector<std::string>& workRegular = outsideRegular_;
  for (const std::string& f : now)
    if (!std::binary_search(outside_.begin(), outside_.end(), f)) return fail("the work folder changed beside CMB_FOLDER: " + f);
  std::vector<std::string> held;
  for (const CJobData* j = doc_->GetJobPool()->GetFirstJob(); j; j = CJobData::NextJob(j))
    for (const std::string& f : PooledFiles(j)) held.push_back(f);
  for (const std::string& f : outside_) {
    if (std::binary_search(now.begin(), now.end(), f)) continue;
    const std::string name = f.substr(0, f.rfind(' '));
    if (std::find(poolFiles_.begin(), poolFiles_.end(), name) == poolFiles_.end() ||
        std::find(held.begin(), held.end(), name) != held.end())
      return fail("the work folder lost " + name);
  }
  std::string why;
  if (!CheckPool(workRegular, &why)) return fail(why);
  // No step leaves a new file behind that no node names (a failed blank
  // page's files). Files a node named before the step may stay: a
  // separated job's settings and list files and a deleted page's settings
  // file inside a job are kept until the folder is cleared.
  std::sort(named.begin(), named.end());
  for (const std::string& f : cmbList_)
    if (!std::binary_search(named.begin(), named.end(), f) && !std::binary_search(cmbBefore.begin(), cmbBefore.end(), f))
      return fail("CMB_FOLDER holds " + f + ", which no node names");
  return !layout_ || CheckSheets(failure);
}

}  // namespace zv::arr::test
