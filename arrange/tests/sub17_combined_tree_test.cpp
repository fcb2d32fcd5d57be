// The job list view's tree of the combined job on the headless window
// system, driven by messages: the tree built from the model, clicks on the
// root, on pages and on jobs, expansion, the moves and their run test, the
// rename of the root with F2, the context menu's texts, and the drag inside
// the tree with its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "arrange/tests/arranger_suite.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/tests/combined_fixture.h"
#include "arrange/tests/edit_sequence.h"
#include "arrange/tests/intake_fake.h"
#include "arrange/tests/page_files.h"
#include "arrange/engine/work_files.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/cursor.h"
#include "platform/window/dragimage.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"
#include "platform/window/treeview.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

constexpr UINT kCtrl = MK_CONTROL;

struct CombinedTreeViewTest : ArrangerSuite {
  void SetUp() override {
    ASSERT_TRUE(started);
    SetScreenSize(1280, 1024);
    UseFakeWindowClock(true);
    frame = std::make_unique<CMainFrame>(app.Context(), app.Store()->storeName);
    ASSERT_TRUE(frame->Create());
    doc = std::make_unique<COrleskDoc>(app.Context(), nullptr);
    doc->OnNewDocument();
    ShowWindow(frame->Hwnd(), SW_SHOWNORMAL);
    (void)TakeWindowEvents();
  }
  void TearDown() override {
    view.reset();
    frame.reset();
    ClearInput();
    ClearAnswers();
    UseFakeWindowClock(false);
    SetScreenSize(1920, 1080);
  }
  // The combined job of the text (as the document tests write it), then the
  // view over it.
  void Show(const std::string& spec, const std::vector<std::string>& collapsed = {}) {
    CombinedTree source;
    source.Build(spec);
    // The nodes move over into this document's combined job.
    CCombinedJob* from = source.doc.GetCombinedJob();
    CCombinedJob* to = doc->GetCombinedJob();
    while (COrleskData* n = from->GetFirstNode()) {
      from->UnlinkNode(n->GetKey());
      n->SetNext(nullptr);
      for (const std::string& c : collapsed)
        if (U16ToMb(n->GetName()) == c) n->SetFlags(n->GetFlags() & ~kNodeExpanded);
      to->InsertNode(n->GetType(), n, 0, true);
    }
    view = std::make_unique<COrleskView1>(app.Context(), doc.get(), frame.get(), &store, &running);
    ASSERT_TRUE(view->CreateIn(frame->Hwnd()));
    view->OnInitialUpdate();
    tree = view->GetTreeCtrl();
    ASSERT_NE(tree, nullptr);
    (void)TakeWindowEvents();
  }
  COrleskData* Node(const std::string& name) {
    for (COrleskData* n = doc->GetCombinedJob()->GetFirstNode(); n; n = n->GetNext()) {
      if (U16ToMb(n->GetName()) == name) return n;
      if (n->GetType() == kJobNode)
        for (CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p))
          if (U16ToMb(p->GetName()) == name) return p;
    }
    return nullptr;
  }
  HTREEITEM Item(const std::string& name) { return name == "root" ? view->TreeRoot() : ItemOf(Node(name)->GetKey()); }
  std::string SelectedNames() {
    std::vector<HTREEITEM> items;
    tree->GetSelectedItems(&items);
    std::string s;
    for (HTREEITEM i : items) {
      s += s.empty() ? "" : " ";
      if (i == view->TreeRoot()) {
        s += "root";
        continue;
      }
      COrleskData* n = doc->GetCombinedJob()->FindNodeDeep(KeyOf(i));
      s += n ? U16ToMb(n->GetName()) : "?";
    }
    return s;
  }
  POINT On(HTREEITEM item) {
    RECT r{};
    EXPECT_TRUE(TreeView_GetItemRect(tree->Hwnd(), item, &r, TRUE));
    return POINT{r.left + 4, (r.top + r.bottom) / 2};
  }
  void Click(const std::string& name, UINT flags = 0, bool left = true) {
    const POINT p = On(Item(name));
    PostMessageW(tree->Hwnd(), left ? WM_LBUTTONUP : WM_RBUTTONUP, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
    SendMessageW(tree->Hwnd(), left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
  }
  void Command(UINT id) { SendMessageW(view->Hwnd(), WM_COMMAND, id, 0); }
  std::string Model() { return ModelText(doc->GetCombinedJob()); }
  // The tree's texts in the model's form, each item checked against its
  // node's key.
  std::string TreeText() {
    auto text = [&](HTREEITEM i) {
      char16_t buf[64] = {};
      TVITEMW it{};
      it.mask = TVIF_TEXT | TVIF_HANDLE;
      it.hItem = i;
      it.pszText = buf;
      it.cchTextMax = 64;
      SendMessageW(tree->Hwnd(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
      return U16ToMb(buf);
    };
    auto next = [&](HTREEITEM i, UINT how) { return TreeItemNextOf(i, how); };
    std::string s;
    for (HTREEITEM i = next(view->TreeRoot(), TVGN_CHILD); i; i = next(i, TVGN_NEXT)) {
      COrleskData* n = doc->GetCombinedJob()->FindNode(KeyOf(i));
      s += (s.empty() ? "" : " ") + (n && U16ToMb(n->GetName()) == text(i) ? text(i) : std::string("?"));
      if (!next(i, TVGN_CHILD)) continue;
      s += '(';
      for (HTREEITEM p = next(i, TVGN_CHILD); p; p = next(p, TVGN_NEXT)) {
        COrleskData* page = doc->GetCombinedJob()->FindNodeDeep(KeyOf(p));
        s += (page && U16ToMb(page->GetName()) == text(p) ? text(p) : std::string("?")) + (next(p, TVGN_NEXT) ? " " : "");
      }
      s += ')';
    }
    return s;
  }
  HTREEITEM TreeItemNextOf(HTREEITEM i, UINT how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree->Hwnd(), TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(i)));
  }
  // A press on one item, a move beyond the drag distance, then the moves of
  // the drag in the view to the other item; released there when asked.
  void DragOnto(const std::string& from, const std::string& onto, bool release) {
    const POINT a = On(Item(from));
    PostMessageW(tree->Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(WORD(a.x + 12), WORD(a.y + 2)));
    SendMessageW(tree->Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(a.x), WORD(a.y)));
    ASSERT_TRUE(view->TreeDragging());
    POINT b = On(Item(onto));
    ClientToScreen(tree->Hwnd(), &b);
    ScreenToClient(view->Hwnd(), &b);
    SendMessageW(view->Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(WORD(b.x), WORD(b.y)));
    if (release) SendMessageW(view->Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(WORD(b.x), WORD(b.y)));
  }

  COrleskApp& app = *shared;
  FakeStore store;
  bool running = true;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<COrleskDoc> doc;
  std::unique_ptr<COrleskView1> view;
  CMultiTree* tree = nullptr;
};

TEST_F(CombinedTreeViewTest, BuiltFromTheModel) {
  Show("J1(a1 a2) P2 J3(c1)", {"J3"});
  EXPECT_EQ(TreeText(), "J1(a1 a2) P2 J3(c1)");
  EXPECT_EQ(doc->GetCombinedJob()->GetTreeRoot(), KeyOf(view->TreeRoot()));
  EXPECT_TRUE(tree->GetItemState(Item("J1"), TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_FALSE(tree->GetItemState(Item("J3"), TVIS_EXPANDED) & TVIS_EXPANDED);
  // Images: a colour job 1, a colour page 2; a monochrome job would be 3.
  TVITEMW it{};
  it.mask = TVIF_IMAGE | TVIF_HANDLE;
  it.hItem = Item("J1");
  SendMessageW(tree->Hwnd(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.iImage, 1);
  it.hItem = Item("P2");
  SendMessageW(tree->Hwnd(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.iImage, 2);
  // Selection marks come over into the items.
  Node("P2")->SetSelected(true);
  Node("a2")->SetSelected(true);
  view->BuildCombinedJobTree();
  EXPECT_EQ(SelectedNames(), "a2 P2");
}

TEST_F(CombinedTreeViewTest, Clicks) {
  Show("J1(a1 a2) J2(b1) J3(c1 c2) P4", {"J1", "J2"});
  // The root: every top-level item and the expanded job's pages.
  Click("root");
  EXPECT_EQ(SelectedNames(), "root J1 J2 J3 c1 c2 P4");
  EXPECT_EQ(tree->GetCaret(), Item("J1"));
  // The pages of an expanded job one by one: the job follows the last.
  Click("c1");
  EXPECT_EQ(SelectedNames(), "c1");
  Click("c2", kCtrl);
  EXPECT_EQ(SelectedNames(), "J3 c1 c2");
  Click("c1", kCtrl);
  EXPECT_EQ(SelectedNames(), "c2");
  // A click on an expanded job passes its selection to its pages.
  Click("J3");
  EXPECT_EQ(SelectedNames(), "J3 c1 c2");
  Click("J3", kCtrl);
  EXPECT_EQ(SelectedNames(), "");
  EXPECT_EQ(frame->UIFlags(), 0);
  Click("P4");
  EXPECT_EQ(frame->UIFlags(), int(doc->GetCommandMask(tree)));
  EXPECT_NE(frame->UIFlags(), 0);
}

TEST_F(CombinedTreeViewTest, ExpansionStoredAndPassedToPages) {
  Show("J1(a1 a2) P2", {"J1"});
  Click("J1");
  SendMessageW(tree->Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(Item("J1")));
  EXPECT_TRUE(Node("J1")->GetFlags() & kNodeExpanded);
  EXPECT_EQ(SelectedNames(), "J1 a1 a2");
  EXPECT_EQ(tree->GetCaret(), Item("J1"));
  SendMessageW(tree->Hwnd(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(Item("J1")));
  EXPECT_FALSE(Node("J1")->GetFlags() & kNodeExpanded);
}

TEST_F(CombinedTreeViewTest, Moves) {
  struct Case {
    const char* what;
    std::string start;
    std::vector<std::string> selected;
    UINT command;
    std::string after, selectedAfter;
  } cases[] = {
      {"pages 2 and 4 are not a run", "J1(a1 a2 a3 a4) P2", {"a2", "a4"}, 32791, "J1(a1 a2 a3 a4) P2", "a2 a4"},
      {"three top-level items first keep their order", "J1(a1) P2 P3 P4 P5", {"P3", "P4", "P5"}, 32792,
       "P3 P4 P5 J1(a1) P2", "P3 P4 P5"},
      {"three top-level items last", "P1 P2 P3 P4 P5", {"P1", "P2", "P3"}, 32778, "P4 P5 P1 P2 P3", "P1 P2 P3"},
      {"a run of pages down", "J1(a1 a2 a3 a4) P2", {"a1", "a2"}, 32791, "J1(a3 a1 a2 a4) P2", "a1 a2"},
      {"a run of pages up", "J1(a1 a2 a3 a4) P2", {"a3", "a4"}, 32776, "J1(a1 a3 a4 a2) P2", "a3 a4"},
      {"the first item up is refused", "P1 P2 P3", {"P1"}, 32790, "P1 P2 P3", "P1"},
      // The expanded job selects its page again.
      {"a job to the last place", "J1(a1) P2 P3", {"J1"}, 32793, "P2 P3 J1(a1)", "J1 a1"},
      // The item moves and the job's last page cannot: the tree still shows
      // the item's new place.
      {"a job's last page and the next item down", "J1(a1 a2) P2 P3", {"a2", "P2"}, 32791, "J1(a1 a2) P3 P2",
       "a2 P2"},
  };
  for (const Case& c : cases) {
    view.reset();
    doc->OnNewDocument();
    Show(c.start);
    tree->SelectAll(false);
    for (const std::string& n : c.selected) tree->SetItemState(Item(n), TVIS_SELECTED, TVIS_SELECTED);
    doc->GetCombinedJob()->SetModified(false);
    Command(c.command);
    EXPECT_EQ(Model(), c.after) << c.what;
    EXPECT_EQ(TreeText(), c.after) << c.what;
    EXPECT_EQ(doc->GetCombinedJob()->IsModified(), c.after != c.start) << c.what;
    EXPECT_EQ(SelectedNames(), c.selectedAfter) << c.what;
  }
}

TEST_F(CombinedTreeViewTest, MovesRecomputeTheSheetMarks) {
  Show("P1 P2 P3");
  for (const char* n : {"P1", "P2", "P3"}) static_cast<CPageData*>(Node(n))->SetSheetNumber(7);
  tree->SelectAll(false);
  tree->SetItemState(Item("P3"), TVIS_SELECTED, TVIS_SELECTED);
  Command(32792);
  EXPECT_EQ(Model(), "P3 P1 P2");
  // One page a sheet: sheets 0, 1, 2 in the new order.
  EXPECT_EQ(static_cast<CPageData*>(Node("P3"))->GetSheetNumber(), 0);
  EXPECT_EQ(static_cast<CPageData*>(Node("P2"))->GetSheetNumber(), 2);
}

TEST_F(CombinedTreeViewTest, RenameTheRootWithF2) {
  Show("P1 P2");
  const std::u16string before = doc->GetCombinedJob()->GetName();
  // A page selected: no edit.
  Click("P1");
  SendMessageW(tree->Hwnd(), WM_KEYDOWN, 0x71, 0);
  EXPECT_EQ(SendMessageW(tree->Hwnd(), TVM_GETEDITCONTROL, 0, 0), 0);
  // The root alone: the label edit begins; its text becomes the name as it
  // stands, extension and all.
  tree->SelectAll(false);
  tree->SetItemState(view->TreeRoot(), TVIS_SELECTED, TVIS_SELECTED);
  doc->GetCombinedJob()->SetModified(false);
  SendMessageW(tree->Hwnd(), WM_KEYDOWN, 0x71, 0);
  auto edit = reinterpret_cast<HWND>(SendMessageW(tree->Hwnd(), TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, u"Monthly report.doc");
  SendMessageW(tree->Hwnd(), TVM_ENDEDITLABELNOW, FALSE, 0);
  EXPECT_EQ(U16ToMb(doc->GetCombinedJob()->GetName()), "Monthly report.doc");
  EXPECT_TRUE(doc->GetCombinedJob()->IsModified());
  // An empty text keeps the name.
  SendMessageW(tree->Hwnd(), WM_KEYDOWN, 0x71, 0);
  edit = reinterpret_cast<HWND>(SendMessageW(tree->Hwnd(), TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, u"");
  SendMessageW(tree->Hwnd(), TVM_ENDEDITLABELNOW, FALSE, 0);
  EXPECT_EQ(U16ToMb(doc->GetCombinedJob()->GetName()), "Monthly report.doc");
  (void)before;
}

TEST_F(CombinedTreeViewTest, ContextMenuWithTheLibraryTexts) {
  Show("J1(a1 a2) P2");
  QueueMenuAnswer(0);
  Click("P2", 0, false);
  bool shown = false;
  for (const WindowEvent& e : TakeWindowEvents()) {
    if (e.kind != WindowEvent::Menu) continue;
    shown = true;
    EXPECT_EQ(e.owner, frame->Hwnd());
    ASSERT_FALSE(e.items.empty());
    // Each command is the library's text of its id; the pop-up (listed with
    // its handle) is text 10094.
    const std::u16string order = app.Context().ui->GetString(10094);
    ASSERT_FALSE(order.empty());
    int popups = 0, commands = 0;
    for (const std::u16string& item : e.items) {
      const std::string s = U16ToMb(item);
      const size_t space = s.find(' ');
      if (space == std::string::npos) continue;
      const unsigned long long id = std::stoull(s.substr(0, space));
      if (item.substr(space + 1) == order) {
        ++popups;
        continue;
      }
      ASSERT_LT(id, 65536u) << s;
      EXPECT_EQ(item.substr(space + 1), app.Context().ui->GetString(UINT(id))) << s;
      ++commands;
    }
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(commands, 10);
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(view->ContextMask(), int(doc->GetContextCommandMask(tree) & ~0x300u));
  EXPECT_EQ(frame->UIFlags(), view->ContextMask());
}

TEST_F(CombinedTreeViewTest, DragInsideTheTree) {
  Show("P1 P2 P3 P4");
  Click("P1");
  // Over its own item: the refusing cursor, nothing on release.
  DragOnto("P1", "P1", false);
  EXPECT_FALSE(view->DragAllowed());
  EXPECT_EQ(CursorId(GetCursor()), 32648);
  EXPECT_EQ(view->DropTarget(), nullptr);
  const POINT b = On(Item("P1"));
  POINT v = b;
  ClientToScreen(tree->Hwnd(), &v);
  ScreenToClient(view->Hwnd(), &v);
  SendMessageW(view->Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(WORD(v.x), WORD(v.y)));
  EXPECT_FALSE(view->TreeDragging());
  EXPECT_EQ(CursorId(GetCursor()), 32512) << "the arrow once the drag is over";
  EXPECT_EQ(Model(), "P1 P2 P3 P4");
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  // Over another item: allowed, the drop moves it behind that item and
  // selects it again.
  doc->GetCombinedJob()->SetModified(false);
  DragOnto("P1", "P3", false);
  EXPECT_TRUE(view->DragAllowed());
  EXPECT_EQ(CursorId(GetCursor()), 32512);
  EXPECT_EQ(view->DropTarget(), Item("P3"));
  bool after = false;
  EXPECT_EQ(TreeInsertMark(tree->Hwnd(), &after), Item("P3"));
  EXPECT_TRUE(after);
  POINT w = On(Item("P3"));
  ClientToScreen(tree->Hwnd(), &w);
  ScreenToClient(view->Hwnd(), &w);
  SendMessageW(view->Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(WORD(w.x), WORD(w.y)));
  EXPECT_EQ(Model(), "P2 P3 P1 P4");
  EXPECT_EQ(TreeText(), "P2 P3 P1 P4");
  EXPECT_EQ(SelectedNames(), "P1");
  EXPECT_TRUE(doc->GetCombinedJob()->IsModified());
  EXPECT_EQ(TreeInsertMark(tree->Hwnd(), nullptr), nullptr);
}

TEST_F(CombinedTreeViewTest, RefusedDropShowsItsText) {
  Show("P1 P2 P3");
  tree->SelectAll(false);
  tree->SetItemState(Item("P1"), TVIS_SELECTED, TVIS_SELECTED);
  tree->SetItemState(Item("P2"), TVIS_SELECTED, TVIS_SELECTED);
  (void)TakeWindowEvents();
  view->DropOnTree(Item("P2"));
  int boxes = 0;
  for (const WindowEvent& e : TakeWindowEvents()) {
    if (e.kind != WindowEvent::MessageBox) continue;
    ++boxes;
    EXPECT_EQ(e.text, app.Context().ui->GetString(10004));
    EXPECT_EQ(e.caption, app.Context().ui->GetString(10000));
    EXPECT_EQ(e.style & MB_ICONINFORMATION, UINT(MB_ICONINFORMATION));
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(Model(), "P1 P2 P3");
  // The selection stays as it was.
  EXPECT_EQ(SelectedNames(), "P1 P2");
}

}  // namespace
}  // namespace zv::arr::test

namespace zv::arr::test {
namespace {

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A blank page whose preview cannot be made (no rendering module here), or
// whose page names no bare file, changes nothing and leaves no file behind.
TEST_F(CombinedTreeViewTest, BlankPageFailuresLeaveNothing) {
  using namespace zv::arr::testing;
  Show("P1 P2");
  const fs::path cmb = MapPath(WorkFolder(app.Store()->jobCombine).Path());
  std::error_code ec;
  fs::remove_all(cmb, ec);
  fs::create_directories(cmb);
  WriteFile(cmb / "S1.tmp", SettingsFile());
  WriteFile(cmb / "P1.tmp", PageFile(Records([](zv::spoolstream::SpoolStreamWriter&) {}), "S1.tmp"));
  auto* p1 = static_cast<CPageData*>(Node("P1"));
  JobFileNames names{u"S1.tmp", u"P1.tmp", u""};
  p1->SetFileNames(&names);
  const std::vector<std::string> before = FilesIn(cmb);
  CCombinedJob* job = doc->GetCombinedJob();
  EXPECT_EQ(doc->AddBlankPage(job, p1, tree, p1->GetKey(), 1), -2);
  EXPECT_EQ(FilesIn(cmb), before);
  EXPECT_EQ(Model(), "P1 P2");
  EXPECT_EQ(TreeText(), "P1 P2");
  // A page that names a file outside CMB_FOLDER.
  WriteFile(cmb.parent_path() / "outside.tmp", SettingsFile());
  JobFileNames bad{u"..\\outside.tmp", u"P1.tmp", u""};
  p1->SetFileNames(&bad);
  EXPECT_EQ(doc->AddBlankPage(job, p1, tree, p1->GetKey(), 0), -2);
  EXPECT_EQ(FilesIn(cmb), before);
  fs::remove(cmb.parent_path() / "outside.tmp", ec);
  // Only a single page node is copied; a missing tree is refused.
  EXPECT_EQ(doc->AddBlankPage(job, nullptr, tree, p1->GetKey(), 0), -1);
  EXPECT_EQ(doc->AddBlankPage(job, p1, nullptr, p1->GetKey(), 0), -1);
  fs::remove_all(cmb, ec);
}

// A few hundred steps of random editing from fixed seeds; the seed and the
// step of a failure are printed.
TEST_F(CombinedTreeViewTest, SeededEditSequences) {
  for (uint32_t seed : {1u, 7u, 2024u}) {
    SeededChoices choices(seed);
    EditSequence sequence(app, choices);
    std::string failure;
    ASSERT_TRUE(sequence.Check(&failure)) << "seed " << seed << ": " << failure;
    for (int step = 0; step < 100; ++step)
      ASSERT_TRUE(sequence.Step(&failure)) << "seed " << seed << ", step " << step << ": " << failure;
  }
}

// The same from the layout view: its choices, thumbnail clicks, turns,
// page commands and quick archive among the steps, with its sheets checked
// against the job list view's sheet marks after each.
TEST_F(CombinedTreeViewTest, SeededLayoutSequences) {
  for (uint32_t seed : {3u, 11u, 96u}) {
    SeededChoices choices(seed);
    EditSequence sequence(app, choices);
    sequence.SwitchView();
    std::string failure;
    ASSERT_TRUE(sequence.Check(&failure)) << "seed " << seed << ": " << failure;
    for (int step = 0; step < 100; ++step)
      ASSERT_TRUE(sequence.Step(&failure)) << "seed " << seed << ", step " << step << ": " << failure;
  }
}

// The sequence's checks list a folder again only when its watch saw a change:
// every inconsistency planted after a check that passed (and a second one
// that found nothing changed) is caught by the next check, in the work folder,
// its subfolders, through a link and a second name, in CMB_FOLDER and in the
// store list.
TEST_F(CombinedTreeViewTest, SequenceChecksCatchPlantedChanges) {
  const fs::path work = MapPath(std::string_view(app.Store()->jobCombine));
  const fs::path cmb = MapPath(WorkFolder(app.Store()->jobCombine).Path());
  const fs::path tag = MapPath(std::string_view(app.Store()->tagFile));
  const fs::path elsewhere = work.parent_path() / "elsewhere";
  auto append = [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; };
  using Before = void (*)(const fs::path& work, const fs::path& elsewhere);
  struct Plant {
    const char* name;
    Before before;  // ahead of the sequence
    std::function<void(EditSequence&)> plant;
    const char* caught;  // a part of the failure
  };
  const Before nothing = [](const fs::path&, const fs::path&) {};
  const Before keepFolder = [](const fs::path& w, const fs::path&) {
    fs::create_directories(w / "keep");
    std::ofstream(w / "keep" / "f") << "f";
  };
  const Before linked = [](const fs::path& w, const fs::path& e) {
    fs::create_directories(e);
    std::ofstream(e / "target") << "t";
    fs::create_symlink(e / "target", w / "link");
  };
  const std::vector<Plant> plants = {
      {"a new file", nothing, [&](EditSequence&) { std::ofstream(work / "stray.tmp") << "x"; }, "changed beside"},
      {"a pooled file grown", nothing, [&](EditSequence&) { append(work / "LQ0.tmp"); }, "changed beside"},
      {"a pooled file removed", nothing, [&](EditSequence&) { fs::remove(work / "SQ01.tmp"); }, "SQ01.tmp"},
      {"a new subfolder", nothing, [&](EditSequence&) { fs::create_directories(work / "sub" / "deeper"); },
       "changed beside"},
      {"a file in a subfolder", keepFolder, [&](EditSequence&) { std::ofstream(work / "keep" / "g") << "g"; },
       "keep/g"},
      {"a subfolder's file grown", keepFolder, [&](EditSequence&) { append(work / "keep" / "f"); }, "keep/f"},
      {"a link's target grown", linked, [&](EditSequence&) { append(elsewhere / "target"); }, "link"},
      {"a second name written", nothing,
       [&](EditSequence& s) {
         fs::create_directories(elsewhere);
         fs::create_hard_link(work / "LQ0.tmp", elsewhere / "second");
         std::string w;
         ASSERT_TRUE(s.Check(&w)) << w;  // the new name seen, nothing else changed
         ASSERT_TRUE(s.Check(&w)) << w;
         append(elsewhere / "second");
       },
       "LQ0.tmp"},
      {"a file in CMB_FOLDER", nothing, [&](EditSequence&) { std::ofstream(cmb / "CMBstray.tmp") << "x"; },
       "which no node names"},
      {"a node's file removed", nothing,
       [&](EditSequence& s) {
         const CPageData* p = s.Doc().GetCombinedJob()->GetFirstPage();
         ASSERT_NE(p, nullptr);
         fs::remove(cmb / U16ToMb(p->FileNames().second));
       },
       "is gone"},
      {"the store list emptied", nothing, [&](EditSequence&) { std::ofstream(tag, std::ios::trunc); },
       "the store list holds"},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    p.before(work, elsewhere);
    {
      SeededChoices choices(5);
      EditSequence sequence(app, choices);
      std::string failure;
      ASSERT_TRUE(sequence.Check(&failure)) << failure;
      for (int step = 0; step < 6; ++step) ASSERT_TRUE(sequence.Step(&failure)) << failure;
      ASSERT_TRUE(sequence.Check(&failure)) << failure;  // nothing changed since the step's check
      p.plant(sequence);
      EXPECT_FALSE(sequence.Check(&failure));
      EXPECT_NE(failure.find(p.caught), std::string::npos) << failure;
    }
    std::error_code ec;
    for (const char* f : {"stray.tmp", "sub", "keep", "link"}) fs::remove_all(work / f, ec);
    fs::remove_all(elsewhere, ec);
  }
}

}  // namespace
}  // namespace zv::arr::test

