// The job list view's commands between the pool and the combined job, on the
// headless window system over the test UI library's form 101 and a store
// stand-in: adding selected rows to the combined job (button 1014 and a
// drag of rows onto the tree), removing rows from the pool with the store's
// files, the store list's entries and records, and the tree's Delete and
// Separate with the document's file sets.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "arrange/tests/arranger_suite.h"
#include "arrange/tests/file_bytes.h"
#include "arrange/app/arrange_dump.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/app/store_list.h"
#include "arrange/engine/paper_names.h"
#include "arrange/tests/intake_fake.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"
#include "platform/window/treeview.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

// A literal's bytes, NULs included.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  // N counts the NUL that ends a literal, so N - 1 leaves it out while zero bytes inside stay.
  // Passing the length is what keeps them: built from a plain pointer, the string would stop at
  // the first NUL. A literal of two 0xff bytes has N = 3 and gives two bytes.
  return std::string(s, N - 1);
}

// A list that cannot be read gives the same empty vector as a list without entries, so a test that
// expects no entries passes in both cases.
std::vector<std::string> ListEntries(const std::string& windowsPath) {
  auto bytes = spl::ReadStoreFile(windowsPath);
  return bytes ? spl::WalkListFile(*bytes) : std::vector<std::string>{};
}

// An empty pair of braces in a Pool call is one page with these defaults. {9, 4, 2} is a page on
// paper 9, four to a sheet, with layout order 2.
struct PooledPage {
  uint32_t paper = 9;
  int perSheet = 1, order = 0;
};

// Tests drive the view through window messages and then read the model, the tree and the files on
// disk. The app and its store outlive a single test, so SetUp and Reset remove the CMB folder and
// the store list before anything is pooled.
struct PoolEditTest : ArrangerSuite {
  void SetUp() override {
    ASSERT_TRUE(started);
    SetScreenSize(1280, 1024);
    UseFakeWindowClock(true);
    const spl::JobStore& s = *app.Store();
    work = MapPath(std::string_view(s.jobCombine));
    cmb = work / "CMB_FOLDER";
    storeFolder = MapPath(std::string_view(s.storeFolder));
    // The CMB folder is removed but not made again here, so a test starts without it. CmbFiles
    // copes with that, and a test that puts files there itself has to create it first.
    fs::remove_all(cmb);
    fs::create_directories(work);
    fs::remove(MapPath(std::string_view(s.tagFile)));
    // The frame is made once per test and stays through Reset, which creates each new view inside
    // this frame's window.
    frame = std::make_unique<CMainFrame>(app.Context(), s.storeName);
    ASSERT_TRUE(frame->Create());
    Reset();
  }
  // A new document and view, CMB_FOLDER and the store list empty.
  void Reset() {
    // The view goes before the document because it was built with a raw pointer to it. Assigning
    // the new document first would destroy the old one under a view that still refers to it.
    view.reset();
    fs::remove_all(cmb);
    fs::remove(MapPath(std::string_view(app.Store()->tagFile)));
    doc = std::make_unique<COrleskDoc>(app.Context(), nullptr);
    doc->OnNewDocument();
    view = std::make_unique<COrleskView1>(app.Context(), doc.get(), frame.get(), &store, &running);
    ASSERT_TRUE(view->CreateIn(frame->Hwnd()));
    view->OnInitialUpdate();
    // Events recorded while the view was created are thrown away, so Boxes reports what the test
    // itself brings up.
    TakeWindowEvents();
  }
  void TearDown() override {
    // The view sits in the frame's window and holds its pointer, so it has to go first. The clock
    // and screen size changed in SetUp are put back for the tests that follow.
    view.reset();
    frame.reset();
    ClearAnswers();
    UseFakeWindowClock(false);
    SetScreenSize(1920, 1080);
  }

  // A pooled job as the intake makes it, its files in the work folder and
  // its entry in the store list: key "<key>.TMP", page list "L<key>.tmp",
  // pages' settings "S<key><n>.tmp", page files "P<key><n>.tmp", previews
  // "B<key><n>.bmp".
  CJobData* Pool(const std::string& key, std::vector<PooledPage> pages, bool withPreviews = true) {
    // The job's own settings take paper and pages per sheet from the first page; without pages
    // they fall back to 9 and 1.
    JobSettings s;
    s.documentName = MbToU16("doc " + key);
    s.pageCount = int(pages.size());
    s.resolution = 600;
    s.colorMode = 2;
    s.paperSize = pages.empty() ? 9 : pages[0].paper;
    s.pagesPerSheet = pages.empty() ? 1 : pages[0].perSheet;
    const std::string entry = key + ".TMP";
    // For a job the three names are page list, settings file and store entry; for a page they are
    // settings file, page file and preview. The same field thus means different things: a job's
    // settings file is its second name, a page's is its first. Job and first page also share one
    // settings file here, "SA1.tmp" for key A.
    const JobFileNames names{MbToU16("L" + key + ".tmp"), MbToU16("S" + key + "1.tmp"), MbToU16(entry)};
    CPooledJob* pool = doc->GetJobPool();
    CJobData* j = pool->FindJobByIndex(uint32_t(pool->AddJob(&s, &names)));
    // Each file's text names its kind, job and page, such as "page A1", so a test can tell from a
    // copy's bytes which file it was made from.
    std::ofstream(work / ("L" + key + ".tmp")) << "list " << key;
    std::ofstream(storeFolder / entry) << "entry " << key;
    spl::AppendListEntry(app.Store()->tagFile, entry, true);
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      JobSettings ps = s;
      ps.pageNumber = int(i + 1);
      ps.paperSize = pages[i].paper;
      ps.pagesPerSheet = pages[i].perSheet;
      ps.layoutOrder = pages[i].order;
      ps.documentName = MbToU16(key + " page " + n);
      const JobFileNames pn{MbToU16("S" + key + n + ".tmp"), MbToU16("P" + key + n + ".tmp"),
                            withPreviews ? MbToU16("B" + key + n + ".bmp") : u""};
      j->AppendPage(&ps, &pn);
      std::ofstream(work / ("S" + key + n + ".tmp")) << "settings " << key << n;
      std::ofstream(work / ("P" + key + n + ".tmp")) << "page " << key << n;
      if (withPreviews) std::ofstream(work / ("B" + key + n + ".bmp")) << "preview " << key << n;
    }
    // The list is filled again after each job, so row numbers used by a test match the pool at
    // once.
    view->FillJobList(false);
    return j;
  }
  void Select(std::initializer_list<int> rows) { Select(std::vector<int>(rows)); }
  void Select(const std::vector<int>& rows) {
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED;
    // Row -1 addresses the whole list. With the selected bit in the mask and a zero state this
    // clears the old selection; the same structure then sets the bit on the wanted rows one by
    // one.
    SendMessageW(view->List(), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&it));
    it.state = LVIS_SELECTED;
    for (int r : rows) SendMessageW(view->List(), LVM_SETITEMSTATE, WPARAM(r), reinterpret_cast<LPARAM>(&it));
  }
  // Job A of three pages expanded, then job B of one: rows 0 A, 1-3 its
  // pages, 4 B.
  void ExpandedPool() {
    CJobData* a = Pool("A", {{}, {}, {}});
    Pool("B", {{}});
    // Pool has already filled the list with A collapsed, which would make B row 1. Page rows
    // appear when the list is filled with the job expanded, so the flag has to be set before the
    // second fill.
    a->SetExpanded(true);
    view->FillJobList(false);
  }
  // SendMessageW returns after the handler has run, so a test can check the results on the next
  // line.
  void Command(UINT id) { SendMessageW(view->Hwnd(), WM_COMMAND, id, 0); }
  void Add(std::initializer_list<int> rows) {
    Select(rows);
    Command(kAddButton);
  }
  CCombinedJob* Combined() { return doc->GetCombinedJob(); }
  // Top-level nodes in order; pages inside a job are not listed. The pointers belong to the model,
  // so a list taken before a command that removes nodes must not be read after it.
  std::vector<COrleskData*> Nodes() {
    std::vector<COrleskData*> v;
    for (COrleskData* n = Combined()->GetFirstNode(); n; n = n->GetNext()) v.push_back(n);
    return v;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (COrleskData* n = Combined()->GetFirstNode(); n; n = n->GetNext()) v.push_back(U16ToMb(n->GetName()));
    return v;
  }
  std::set<std::string> CmbFiles() {
    std::set<std::string> s;
    // With the error code a missing folder gives an empty set instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cmb, ec)) s.insert(e.path().filename().string());
    return s;
  }
  // Every file a node names lies in CMB_FOLDER (a page's settings file may
  // stay behind when the page goes, as separated pages' old ones do).
  void ExpectFilesMatchNodes() {
    // The dump is searched for its marks of a missing file and of a key without a live item, and
    // it is printed whole when either turns up.
    const std::string dump = DumpArrangement(*doc, view->GetTreeCtrl());
    EXPECT_EQ(dump.find("(missing)"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("key dead"), std::string::npos) << dump;
  }
  std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const WindowEvent& e : TakeWindowEvents())
      if (e.kind == WindowEvent::MessageBox) texts.push_back(e.text);
    return texts;
  }
  std::u16string Ui(UINT id) { return app.Ui()->GetString(id); }
  HWND Tree() { return view->GetTreeCtrl()->Hwnd(); }
  HTREEITEM ItemOfNode(const COrleskData* n) { return ItemOf(n->GetKey()); }
  void Expand(const COrleskData* job) {
    SendMessageW(Tree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOfNode(job)));
  }
  void SelectItems(std::vector<const COrleskData*> nodes) {
    std::vector<HTREEITEM> items;
    for (const COrleskData* n : nodes) items.push_back(ItemOfNode(n));
    view->GetTreeCtrl()->SelectItems(items);
  }
  std::string StoreList() const { return app.Store()->tagFile; }

  COrleskApp& app = *shared;
  FakeStore store;
  bool running = true;
  fs::path work, cmb, storeFolder;
  // Members are destroyed in reverse order, so the view goes before the document and the document
  // before the frame, which suits the pointers the view holds.
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<COrleskDoc> doc;
  std::unique_ptr<COrleskView1> view;
};

// ---- Adding ----------------------------------------------------------------------

TEST_F(PoolEditTest, AtMost999PagesInTheCombinedJob) {
  // The limit is tested on both sides: 990 + 10 = 1000 is refused, 990 + 9 = 999 is accepted.
  struct Case {
    int pooledPages;
    bool added;
  } cases[] = {{10, false}, {9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pooledPages);
    Reset();
    for (int i = 0; i < 990; ++i) {
      JobSettings s;
      // The filling nodes go straight into the combined job with empty file names, so they leave
      // nothing in the CMB folder and any file found there later would come from the add.
      Combined()->InsertNode(kPageNode, new CPageData(s, JobFileNames{}), 0, true);
    }
    Pool("J", std::vector<PooledPage>(size_t(c.pooledPages)));
    Add({0});
    const std::vector<std::u16string> boxes = Boxes();
    if (c.added) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(Combined()->GetPageCount(), 999);
    } else {
      // A refusal is total: one message, the page count still 990, and no file copied for the nine
      // pages that would have fitted.
      EXPECT_EQ(boxes, std::vector<std::u16string>{Ui(10067)});
      EXPECT_EQ(Combined()->GetPageCount(), 990);
      EXPECT_TRUE(CmbFiles().empty());
    }
  }
}

TEST_F(PoolEditTest, RowsAddedInRowOrderWithCopiesOfTheirFiles) {
  // A selected job row covers its page rows: rows 0 and 2 give A once, not A and a second copy of
  // its page 2. A page row without its job becomes a page node of its own.
  struct Case {
    const char* what;
    std::vector<int> rows;
    std::vector<std::string> names;
  } cases[] = {
      // Job A expanded: rows 0 A, 1-3 its pages, 4 job B.
      {"a job row and one of its page rows: the job once", {0, 2}, {"doc A"}},
      {"two page rows: two single pages in row order", {1, 3}, {"A page 1", "A page 3"}},
      {"pages of one job and another job", {3, 4}, {"A page 3", "doc B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ExpandedPool();
    Select(c.rows);
    Command(kAddButton);
    // Names lists top-level nodes, so a page added twice, once in its job and once alone, would
    // show up here as an extra name.
    EXPECT_EQ(Names(), c.names);
    ExpectFilesMatchNodes();
    // Every key a live item of the rebuilt tree, and the pool unchanged.
    for (COrleskData* n : Nodes()) EXPECT_EQ(view->GetTreeCtrl()->GetParentItem(ItemOfNode(n)), view->GetRootItem());
    EXPECT_EQ(doc->GetJobPool()->GetJobCount(), 2);
    EXPECT_TRUE(view->IsReady());
  }
}

TEST_F(PoolEditTest, SameJobTwiceGetsSeparateCopies) {
  Pool("A", {{}, {}});
  Add({0});
  Add({0});
  const auto nodes = Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  auto* first = static_cast<CJobData*>(nodes[0]);
  auto* second = static_cast<CJobData*>(nodes[1]);
  // The second name is the settings file for the jobs and the page file for their pages. If the
  // two additions shared a file, deleting one of them would take it from the other.
  EXPECT_NE(first->FileNames().second, second->FileNames().second);
  EXPECT_NE(first->GetFirstPage()->FileNames().second, second->GetFirstPage()->FileNames().second);
  ExpectFilesMatchNodes();
  // Copies of the pool's files: "CMB" names, the same bytes; the preview
  // named after the page file.
  const CPageData* p = second->GetFirstPage();
  EXPECT_EQ(U16ToMb(p->FileNames().second).substr(0, 3), "CMB");
  EXPECT_EQ(ReadBytes(cmb / U16ToMb(p->FileNames().second)), "page A1");
  EXPECT_EQ(ReadBytes(cmb / U16ToMb(p->FileNames().first)), "settings A1");
  EXPECT_EQ(ReadBytes(cmb / U16ToMb(p->FileNames().third)), "preview A1");
  std::u16string bmp = p->FileNames().second;
  // The extension has three letters, so replacing the last three characters turns the page file's
  // name into the expected preview name.
  bmp.replace(bmp.size() - 3, 3, u"bmp");
  EXPECT_EQ(p->FileNames().third, bmp);
  // The job's first name is its page list, copied like the pages' files.
  EXPECT_EQ(ReadBytes(cmb / U16ToMb(second->FileNames().first)), "list A");
}

TEST_F(PoolEditTest, FourUpOrderAdoptedThenApplied) {
  // The order comes from the first four-up job added: A brings 2 into an empty combined job. B's
  // four-up page arrives with 0 and is changed to 2, while the combined job's value stays as it
  // was.
  Pool("A", {{9, 4, 2}});
  Pool("B", {{9, 4, 0}, {9, 1, 0}});
  Add({0});
  EXPECT_EQ(Combined()->GetFourPageOrderValue(), 2u);
  Add({1});
  // at() throws when B was not added, which the test framework reports as a failure, where plain
  // indexing would read past the end.
  auto* b = static_cast<CJobData*>(Nodes().at(1));
  EXPECT_EQ(b->GetFirstPage()->GetLayoutOrder(), 2u);
  EXPECT_EQ(Combined()->GetFourPageOrderValue(), 2u);
}

TEST_F(PoolEditTest, RefusedRowsAreTold) {
  Pool("A", {{5}});   // a paper the printer lacks
  Pool("B", {{5}});
  Pool("C", {});      // no page: cannot be combined for another reason
  Pool("D", {{}});
  // Four rows give two messages: A and B are refused for their paper but share one, C has its own
  // reason, and D is added although the rows before it failed.
  Add({0, 1, 2, 3});
  std::u16string paper;
  // The expected text is built from the context's own supported papers, so it holds whatever
  // papers the test printer offers.
  FormatSupportedPaperText(app.Ui(), app.Context().supportedPaper, &paper);
  // The paper message once, the other one every time; the good row added.
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{paper, Ui(10007)}));
  EXPECT_EQ(Names(), std::vector<std::string>{"doc D"});
}

TEST_F(PoolEditTest, RowsDraggedOntoTheTreeAreAdded) {
  ShowWindow(frame->Hwnd(), SW_SHOW);
  Pool("A", {{}});
  Pool("B", {{}});
  Select({0, 1});
  // The notification a list view sends when a drag starts is put together by hand. It names row 0
  // alone, yet both rows are added at the end, so the drag carries the selection and not just the
  // row it began on.
  NMLISTVIEW nm{};
  nm.hdr.hwndFrom = view->List();
  nm.hdr.idFrom = kJobList;
  nm.hdr.code = UINT(LVN_BEGINDRAG);
  nm.iItem = 0;
  SendMessageW(view->Hwnd(), WM_NOTIFY, kJobList, reinterpret_cast<LPARAM>(&nm));
  ASSERT_TRUE(view->ListDragging());
  // Mouse messages to the view carry its client coordinates, so the screen point is converted. The
  // point lies 4 pixels above the target's lower edge, which tests the window's area as a whole
  // and not a particular item.
  auto at = [&](HWND target) {
    RECT r{};
    GetWindowRect(target, &r);
    POINT pt{(r.left + r.right) / 2, r.bottom - 4};
    ScreenToClient(view->Hwnd(), &pt);
    return MAKELPARAM(pt.x, pt.y);
  };
  // Over the list the drop is refused, over the tree (anywhere) allowed.
  SendMessageW(view->Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(view->List()));
  EXPECT_FALSE(view->ListDropAllowed());
  SendMessageW(view->Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(Tree()));
  EXPECT_TRUE(view->ListDropAllowed());
  // The release ends the drag and adds the rows before SendMessageW returns.
  SendMessageW(view->Hwnd(), WM_LBUTTONUP, 0, at(Tree()));
  EXPECT_FALSE(view->ListDragging());
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc A", "doc B"}));
  // Released beside the tree: nothing.
  SendMessageW(view->Hwnd(), WM_NOTIFY, kJobList, reinterpret_cast<LPARAM>(&nm));
  // No mouse move comes before this release, so the permission left from the first drag must not
  // count for the second.
  SendMessageW(view->Hwnd(), WM_LBUTTONUP, 0, at(view->List()));
  EXPECT_EQ(Nodes().size(), 2u);
}

// ---- Deleting pooled jobs ---------------------------------------------------------------

TEST_F(PoolEditTest, DeletingTheOnlyJob) {
  Pool("A", {{}, {}});
  Select({0});
  Command(kDeleteButton);
  EXPECT_EQ(doc->GetJobPool()->GetJobCount(), 0);
  WCHAR text[32] = {};
  // With no job left to preview, the position field shows dashes for both numbers.
  GetWindowTextW(GetDlgItem(view->Hwnd(), kPreviewPosition), text, 32);
  EXPECT_EQ(U16ToMb(text), "- / -");
  EXPECT_TRUE(ListEntries(StoreList()).empty());
  EXPECT_EQ(store.removedRecords, std::vector<std::string>{"A.TMP"});
  // The store's files of the job are gone but its previews (made by the pane).
  for (const char* f : {"LA.tmp", "SA1.tmp", "SA2.tmp", "PA1.tmp", "PA2.tmp"}) EXPECT_FALSE(fs::exists(work / f)) << f;
  EXPECT_FALSE(fs::exists(storeFolder / "A.TMP"));
  EXPECT_TRUE(fs::exists(work / "BA1.bmp"));
}

TEST_F(PoolEditTest, DeletingRowsOfAnExpandedJob) {
  // In the first case the job row takes the whole job, and the selected page adds nothing to it.
  // In the second, page 2 of 3 loses its page file and preview, but its settings file and the
  // store entry stay. Old page 3 becomes number 2 and keeps the file name "PA3.tmp".
  struct Case {
    const char* what;
    std::vector<int> rows;  // A expanded: 0 A, 1-3 its pages; 4 B
    std::vector<std::string> pool;
    std::vector<std::string> list;
    std::vector<std::string> gone, kept;
  } cases[] = {
      {"the job row and a page row", {0, 2}, {"doc B"}, {"B.TMP"}, {"SA1.tmp", "PA1.tmp", "PA2.tmp", "LA.tmp"}, {}},
      {"one page of three: the store unchanged", {2}, {"doc A 1,2", "doc B"}, {"A.TMP", "B.TMP"}, {"PA2.tmp", "BA2.bmp"},
       {"SA2.tmp", "LA.tmp", "PA3.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ExpandedPool();
    Select(c.rows);
    Command(kDeleteButton);
    std::vector<std::string> pool;
    for (CJobData* j = doc->GetJobPool()->GetFirstJob(); j; j = CJobData::NextJob(j)) {
      std::string s = U16ToMb(j->GetName());
      // Page numbers are added unless the job has exactly one page, so "doc A 1,2" shows both the
      // count and the renumbering while B stays "doc B".
      if (j->GetPageCount() != 1) {
        s += " ";
        for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
          s += std::to_string(p->GetNumber()) + (CJobData::Next(p) ? "," : "");
      }
      pool.push_back(s);
    }
    EXPECT_EQ(pool, c.pool);
    EXPECT_EQ(ListEntries(StoreList()), c.list);
    for (const std::string& f : c.gone) EXPECT_FALSE(fs::exists(work / f)) << f;
    for (const std::string& f : c.kept) EXPECT_TRUE(fs::exists(work / f)) << f;
  }
}

TEST_F(PoolEditTest, TheSinglePageOfAOnePageJob) {
  Pool("A", {{}, {}});
  CJobData* b = Pool("B", {{}});
  // Expanding B gives its page a row of its own, so the page can be deleted without selecting the
  // job.
  b->SetExpanded(true);
  view->FillJobList(false);  // 0 A, 1 B, 2 its page
  Select({2});
  Command(kDeleteButton);
  ASSERT_EQ(doc->GetJobPool()->GetJobCount(), 1);
  EXPECT_EQ(ListEntries(StoreList()), std::vector<std::string>{"A.TMP"});
  EXPECT_EQ(store.removedRecords, std::vector<std::string>{"B.TMP"});
  // A job does not stay behind without pages, so deleting its last page also removes the list,
  // settings, entry and record. The preview goes too, since the page row itself was deleted;
  // deleting a job by its own row leaves previews in place.
  for (const char* f : {"LB.tmp", "SB1.tmp", "PB1.tmp", "BB1.bmp"}) EXPECT_FALSE(fs::exists(work / f)) << f;
  EXPECT_FALSE(fs::exists(storeFolder / "B.TMP"));
  // Job A previewed and selected.
  EXPECT_EQ(view->PreviewedJob(), doc->GetJobPool()->GetFirstJob());
}

TEST_F(PoolEditTest, StoreListEntriesMatchWholeNames) {
  const std::u16string list = MbToU16(StoreList());
  struct Case {
    std::vector<std::string> entries;
    std::string key;
    std::vector<std::string> left;
  } cases[] = {
      {{"J12.TMP", "J1.TMP", "J1"}, "J1.TMP", {"J12.TMP", "J1"}},  // not the entry that contains it
      {{"A.TMP", "B.TMP"}, "b.tmp", {"A.TMP"}},                     // compared as the records' keys
      {{"A.TMP", "B.TMP"}, "C.TMP", {"A.TMP", "B.TMP"}},             // no entry: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    fs::remove(MapPath(std::string_view(StoreList())));
    for (const std::string& e : c.entries) spl::AppendListEntry(StoreList(), e, true);
    const std::string before = ReadBytes(MapPath(std::string_view(StoreList())));
    // A key that matches no entry still counts as success; failure is kept for a missing list or
    // for records that cannot be removed, as tested at the end.
    EXPECT_TRUE(view->RemoveStoreListEntry(list, c.key));
    EXPECT_EQ(ListEntries(StoreList()), c.left);
    if (c.left.size() == c.entries.size()) {
      // When nothing was dropped the file must be the same byte for byte, which is stricter than
      // holding the same entries.
      EXPECT_EQ(ReadBytes(MapPath(std::string_view(StoreList()))), before);
    }
  }
  // Damaged lists: bytes after the last end mark are no entry, an entry
  // without its start byte is still named.
  struct Damaged {
    // An entry is byte 0x01, the name, a NUL and the end mark 0xff. The literals are split after
    // "\x01" because a hex escape takes as many hex digits as follow: joined to "A.TMP" it would
    // swallow the A and become byte 0x1A.
    std::string bytes, key, after;
  } damaged[] = {
      {Bytes("\x01" "A.TMP\0\xff\x01" "B.TMP"), "B.TMP", Bytes("\x01" "A.TMP\0\xff\x01" "B.TMP")},
      {Bytes("C.TMP\0\xff\x01" "A.TMP\0\xff"), "c.tmp", Bytes("\x01" "A.TMP\0\xff")},
      {Bytes("\xff\xff"), "", Bytes("\xff\xff")},
  };
  for (const Damaged& d : damaged) {
    std::vector<uint8_t> bytes(d.bytes.begin(), d.bytes.end());
    // This works on the bytes in place without touching a file, so damaged lists can be tried
    // without being written.
    DropStoreListEntry(&bytes, d.key);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), d.after) << d.key;
  }
  // Without a list, or without the key's records, it fails.
  fs::remove(MapPath(std::string_view(StoreList())));
  EXPECT_FALSE(view->RemoveStoreListEntry(list, "A.TMP"));
  spl::AppendListEntry(StoreList(), "A.TMP", true);
  // The list now holds A.TMP, so the failure comes from the records alone and not from a missing
  // file or entry.
  store.recordsRemovable = false;
  EXPECT_FALSE(view->RemoveStoreListEntry(list, "A.TMP"));
}

// The hook's side in a process of its own: each job closed appends its
// entry under the store lock (run by the test below).
TEST(StoreListAppender, Child) {
  // In an ordinary run the variable is not set and the test skips itself, so nothing is appended
  // to the store.
  const char* count = std::getenv("ZV_TEST_STORE_APPENDS");
  if (!count) GTEST_SKIP() << "run by AppendsOfAnotherProcessDuringDeletionsAreKept";
  spl::JobStore s;
  // These arguments must lead to the same store as the suite's app, since the parent looks for the
  // new entries in its own list.
  ASSERT_TRUE(spl::SplStorePaths(s, "ZV Test", 7, "me"));
  for (int i = 0; i < std::atoi(count); ++i) ASSERT_TRUE(spl::SplHandOverJob(s, "NEW" + std::to_string(i)));
}

TEST_F(PoolEditTest, AppendsOfAnotherProcessDuringDeletionsAreKept) {
  const std::u16string list = MbToU16(StoreList());
  constexpr int kAppends = 60;
  // A long list: each rewrite takes a while.
  std::vector<std::string> expected;
  {
    std::string pad;
    for (int i = 0; i < 4000; ++i) {
      expected.push_back("PAD" + std::to_string(i));
      // The NUL is added as a string of length one; written as a literal it would count as empty
      // and the entry would lose its terminator.
      pad += "\x01" + expected.back() + std::string(1, '\0') + "\xff";
    }
    std::ofstream(MapPath(std::string_view(StoreList())), std::ios::binary) << pad;
  }
  // The child replaces itself with a fresh run of this same program, limited to the appending
  // test. If that start fails it leaves at once with 127, which the exit status check below
  // reports.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("ZV_TEST_STORE_APPENDS", std::to_string(kAppends).c_str(), 1);
    const char* argv[] = {"appender", "--gtest_filter=StoreListAppender.Child", nullptr};
    ::execv("/proc/self/exe", const_cast<char**>(argv));
    ::_exit(127);
  }
  // Entries of this side added and removed again for as long as the other
  // side appends.
  int status = 0;
  // The child is polled without waiting, so both sides work on the list at the same time. The flag
  // is set at the start of a round, so one full add and removal still follows the child's end.
  for (bool ended = false; !ended;) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    {
      // The block ends the lock before the removal is called, which lets the child append between
      // the two steps.
      spl::StoreLock lock(*app.Store());
      ASSERT_TRUE(lock.held());
      spl::AppendListEntry(StoreList(), "OLD.TMP", true);
    }
    ASSERT_TRUE(view->RemoveStoreListEntry(list, "OLD.TMP"));
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < kAppends; ++i) expected.push_back("NEW" + std::to_string(i));
  // The padding comes first, then NEW0 to NEW59 in order, and no OLD.TMP. A removal that wrote
  // back a list read before one of the child's appends would lose that entry here.
  EXPECT_EQ(ListEntries(StoreList()), expected);
}

// ---- Deleting and separating nodes -------------------------------------------------------------

TEST_F(PoolEditTest, DeleteCommand) {
  struct Case {
    const char* what;
    int pick;  // 0: the job's first page; 1: its only page; 2: the page node
    std::vector<std::string> names;
  } cases[] = {
      {"a page of a job: the job's settings file stays", 0, {"C page 1", "doc A", "doc B"}},
      {"the last page of a job: the job goes", 1, {"C page 1", "doc A"}},
      {"a page node: its own settings file goes", 2, {"doc A", "doc B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    CJobData* pc = Pool("C", {{}, {}});
    Pool("A", {{}, {}});
    Pool("B", {{}});
    pc->SetExpanded(true);
    view->FillJobList(false);  // 0 C, 1-2 its pages, 3 A, 4 B
    // The rows are given out of order, but adding follows the list: row 1 is C's page, then A and
    // B.
    Add({3, 4, 1});
    auto nodes = Nodes();
    ASSERT_EQ(Names(), (std::vector<std::string>{"C page 1", "doc A", "doc B"}));
    auto* a = static_cast<CJobData*>(nodes[1]);
    auto* b = static_cast<CJobData*>(nodes[2]);
    // The names are copied before the command because it may destroy the page they belong to;
    // reading them through the old pointer afterwards would not be valid.
    const std::u16string aSettings = a->FileNames().second;
    const CPageData* aFirst = a->GetFirstPage();
    const std::u16string aPageSettings = aFirst->FileNames().first, aPageFile = aFirst->FileNames().second;
    Expand(a);
    Expand(b);
    const COrleskData* pick = c.pick == 0 ? static_cast<const COrleskData*>(aFirst)
                              : c.pick == 1 ? b->GetFirstPage()
                                            : nodes[0];
    SelectItems({pick});
    // The count is read before the command so that exactly one more mark can be expected after it,
    // whatever creating the view and adding rows used up.
    const int marks = view->WaitMarks();
    Command(kTreeDelete);
    // Under the wait mark, given back at the end.
    EXPECT_EQ(view->WaitMarks(), marks + 1);
    EXPECT_FALSE(view->WaitCursor());
    EXPECT_EQ(Names(), c.names);
    ExpectFilesMatchNodes();
    // The page file goes but the job's settings file stays, as the job still needs it. The
    // remaining page moves up from number 2 to 1.
    if (c.pick == 0) {
      EXPECT_TRUE(fs::exists(cmb / U16ToMb(aSettings)));
      EXPECT_FALSE(fs::exists(cmb / U16ToMb(aPageFile)));
      ASSERT_EQ(a->GetPageCount(), 1u);
      EXPECT_EQ(a->GetFirstPage()->GetNumber(), 1u);
    }
    // The tree holds the root and the items of what is left.
    int items = 1 + int(Nodes().size());
    // Pages inside jobs have items too. After the first case this gives the root, three nodes and
    // one page each in A and B: 1 + 3 + 2 = 6. An item left behind by the deletion would make the
    // tree's count larger.
    for (COrleskData* n : Nodes())
      if (n->GetType() == kJobNode) items += int(static_cast<CJobData*>(n)->GetPageCount());
    EXPECT_EQ(int(SendMessageW(Tree(), TVM_GETCOUNT, 0, 0)), items);
    EXPECT_TRUE(Combined()->IsModified());
  }
}

TEST_F(PoolEditTest, SeparateGivesPagesTheirOwnSettings) {
  Pool("A", {{}});
  Pool("B", {{}, {}, {}});
  Pool("C", {{}});
  Add({0, 1, 2});
  auto* b = static_cast<CJobData*>(Nodes()[1]);
  // The job does not survive the separation, so its file names and those of its pages are copied
  // out first.
  const JobFileNames own = b->FileNames();
  std::vector<JobFileNames> pages;
  for (CPageData* p = b->GetFirstPage(); p; p = CJobData::Next(p)) pages.push_back(p->FileNames());
  SelectItems({b});
  const int marks = view->WaitMarks();
  Command(kTreeSeparate);
  EXPECT_EQ(view->WaitMarks(), marks + 1);
  EXPECT_FALSE(view->WaitCursor());
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc A", "B page 1", "B page 2", "B page 3", "doc C"}));
  const auto nodes = Nodes();
  for (size_t i = 0; i < 3; ++i) {
    // The pages take the job's place between A and C, hence the offset of one.
    const auto* p = static_cast<const CPageData*>(nodes[i + 1]);
    EXPECT_EQ(p->GetType(), kPageNode);
    // The settings file alone is duplicated: its name is new and its bytes are the same, while
    // page file and preview go on under their old names.
    EXPECT_NE(p->FileNames().first, pages[i].first);
    EXPECT_EQ(ReadBytes(cmb / U16ToMb(p->FileNames().first)), "settings B" + std::to_string(i + 1));
    EXPECT_EQ(p->FileNames().second, pages[i].second);
    EXPECT_EQ(p->FileNames().third, pages[i].third);
  }
  // The job's page list and settings file belonged to the job itself, so they are removed together
  // with it.
  EXPECT_FALSE(fs::exists(cmb / U16ToMb(own.first)));
  EXPECT_FALSE(fs::exists(cmb / U16ToMb(own.second)));
  ExpectFilesMatchNodes();
  // The new items selected, every key a live item.
  std::vector<HTREEITEM> selected;
  view->GetTreeCtrl()->GetSelectedItems(&selected);
  EXPECT_EQ(selected, (std::vector<HTREEITEM>{ItemOfNode(nodes[1]), ItemOfNode(nodes[2]), ItemOfNode(nodes[3])}));
  EXPECT_EQ(int(SendMessageW(Tree(), TVM_GETCOUNT, 0, 0)), 8);  // the root, A, three pages, C, A's and C's page
}

// A page's settings copy that fails (its file is gone) takes the separation
// back: the job keeps all its pages and its item, no page node or copy is
// left, and the tree holds what it held.
TEST_F(PoolEditTest, AFailingCopyTakesTheSeparationBack) {
  Pool("A", {{}});
  Pool("B", {{}, {}, {}});
  Add({0, 1});
  auto* b = static_cast<CJobData*>(Nodes()[1]);
  std::vector<std::string> pageFiles;
  for (CPageData* p = b->GetFirstPage(); p; p = CJobData::Next(p)) pageFiles.push_back(U16ToMb(p->FileNames().first));
  // The middle page's file is taken away, so there is a page on either side of the failing one
  // that has to stay in the job. The listing below is made after this removal, so the missing file
  // does not count as a difference.
  fs::remove(cmb / pageFiles[1]);
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(cmb)) before.push_back(e.path().filename().string());
  // A directory is read in no fixed order, so both listings are sorted before they are compared.
  std::sort(before.begin(), before.end());
  const int items = int(SendMessageW(Tree(), TVM_GETCOUNT, 0, 0));
  SelectItems({b});
  Command(kTreeSeparate);
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc A", "doc B"}));
  // The same job object must still be there, not an equal new one. The assertion also stops the
  // test before b is read if it was replaced.
  ASSERT_EQ(Nodes()[1], b);
  EXPECT_EQ(b->GetPageCount(), 3u);
  std::vector<std::string> after;
  for (const auto& e : fs::directory_iterator(cmb)) after.push_back(e.path().filename().string());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(int(SendMessageW(Tree(), TVM_GETCOUNT, 0, 0)), items);
  EXPECT_NE(ItemOfNode(b), nullptr);
}

TEST_F(PoolEditTest, SplittingPartlySelectedJobsKeepsTheSelectedPages) {
  Pool("A", {{}, {}, {}});
  Pool("B", {{}, {}});
  Add({0, 1});
  auto* a = static_cast<CJobData*>(Nodes()[0]);
  auto* b = static_cast<CJobData*>(Nodes()[1]);
  Expand(a);
  Expand(b);
  CPageData* a2 = CJobData::Next(a->GetFirstPage());
  // Two pages of A without A; B whole with its pages.
  SelectItems({a2, CJobData::Next(a2), b, b->GetFirstPage(), CJobData::Next(b->GetFirstPage())});
  doc->SplitPartlySelectedJobs(view->GetTreeCtrl());
  EXPECT_EQ(Names(), (std::vector<std::string>{"A page 1", "A page 2", "A page 3", "doc B"}));
  std::vector<HTREEITEM> selected;
  view->GetTreeCtrl()->GetSelectedItems(&selected);
  const auto nodes = Nodes();
  // All of A's pages become nodes, but the selection moves to the two that were chosen, now nodes
  // 1 and 2. B stays a job and is no longer selected.
  EXPECT_EQ(selected, (std::vector<HTREEITEM>{ItemOfNode(nodes[1]), ItemOfNode(nodes[2])}));
  ExpectFilesMatchNodes();
}

TEST_F(PoolEditTest, BlankPageNextToAPageInsideAJobSeparatesTheJob) {
  Pool("A", {{}, {}});
  Pool("B", {{}});
  Add({0, 1});
  auto* a = static_cast<CJobData*>(Nodes()[0]);
  COrleskData* page = nullptr;
  // This key goes in and comes back changed: before the call it is A's second page, afterwards the
  // page node that took its place.
  uint64_t selected = CJobData::Next(a->GetFirstPage())->GetKey();
  const uint64_t bKey = Nodes()[1]->GetKey();
  // The first refusal selects a job where a top-level page is expected; the second clicks a key
  // that is meant to match no node.
  struct Refusal {
    uint64_t clicked, selected;
    uint32_t flags;
    int result;
  } refusals[] = {{0, bKey, kBlankTopLevel, kIsAJob}, {bKey + 1, selected, kBlankInJob, -1}};
  for (const Refusal& r : refusals) {
    // The call may write to the selected key, so each refusal works on a copy.
    uint64_t s = r.selected;
    EXPECT_EQ(doc->PrepareBlankPage(r.clicked, &s, view->GetTreeCtrl(), r.flags, &page), r.result);
  }
  // Separating the job puts its pages at the top level, where the page handed back can have a
  // neighbour of its own.
  ASSERT_EQ(doc->PrepareBlankPage(a->GetKey(), &selected, view->GetTreeCtrl(), kBlankInJob, &page), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A page 1", "A page 2", "doc B"}));
  EXPECT_EQ(page, Nodes()[1]);
  EXPECT_EQ(selected, page->GetKey());
  uint64_t again = page->GetKey();
  // After the separation the clicked node is a page, so asking again for a place inside a job is
  // refused.
  EXPECT_EQ(doc->PrepareBlankPage(Nodes()[0]->GetKey(), &again, view->GetTreeCtrl(), kBlankInJob, &page), kNotAJob);
}

TEST_F(PoolEditTest, OnlyBareNamesAreHandled) {
  fs::create_directories(cmb);
  // This file lies one folder above the CMB folder, just where the names with two dots would lead.
  std::ofstream(work / "outside.tmp") << "keep";
  std::ofstream(cmb / "ok.tmp") << "ok";
  for (const char* bad : {"..\\outside.tmp", "a\\b.tmp", "../outside.tmp", "C:x.tmp", "a\x01.tmp", "..", ""}) {
    SCOPED_TRACE(bad);
    // One bad name is put beside a good one, to show what a refusal does to the rest of the set.
    NodeFileSet set{MbToU16(bad), u"", u"ok.tmp", u""};
    const bool empty = !*bad;
    // A refused name blocks the whole deletion, so ok.tmp stays. An empty name means there is no
    // such file: the call succeeds and ok.tmp goes.
    EXPECT_EQ(doc->DeleteCmbFiles(&set, kFileSettings | kFilePage), empty ? 0 : kDeleteDenied);
    EXPECT_EQ(fs::exists(cmb / "ok.tmp"), !empty);
    // The file is written again because the empty name's round deletes it, and the check after the
    // loop expects it.
    std::ofstream(cmb / "ok.tmp") << "ok";
    NodeFileSet copy{MbToU16(bad), u"", u"", u""};
    // Copying and duplicating have no such exception: an empty name fails as well, since there is
    // nothing to copy. After a failure the set keeps the name it came with.
    EXPECT_NE(doc->CopyFilesIntoCmbFolder(&copy, kFileSettings), 0);
    EXPECT_EQ(copy.settings, MbToU16(bad));
    std::u16string made;
    EXPECT_NE(doc->DuplicateCmbFile(MbToU16(bad), &made), 0);
  }
  EXPECT_EQ(ReadBytes(work / "outside.tmp"), "keep");
  // One file in the folder shows that none of the failed copies left anything behind.
  EXPECT_EQ(CmbFiles(), std::set<std::string>{"ok.tmp"});
}

}  // namespace
}  // namespace zv::arr::test
