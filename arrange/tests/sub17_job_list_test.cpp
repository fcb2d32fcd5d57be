// The job list view on the headless window system, over the test UI
// library's form 101 and a store stand-in: the frame's size by the desktop,
// the ready state and its queue drain, the nine columns, expanding and
// collapsing jobs (also by a scripted double click on the row), the Tab table, the print command's paper code, the
// intake timer stepped on the fake clock, and the preview pane (the
// navigation buttons, the position texts, the scale of the drawn picture).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arrange/tests/arranger_suite.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/tests/intake_fake.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/cab/cab.h"
#include "platform/gdi/imagelist.h"
#include "platform/window/controls.h"
#include "platform/window/input.h"
#include "platform/window/listview.h"
#include "platform/window/timer.h"
#include "platform/window/treeview.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

// Keeps the operations the view hands outward as text in call order, so one comparison checks both
// which ran and in what sequence. Print keeps just the paper code: a request with paper 257
// becomes "print 257".
struct Recorder : JobListOperations {
  void ShowLayoutView() override { calls.push_back("layout"); }
  void Print(const PrintRequest& r) override { calls.push_back("print " + std::to_string(r.paperSize)); }
  std::vector<std::string> calls;
};

// Defaults describe a plain one-page job; the arguments go by position, so Settings(1200, 2, 2, 4,
// 1, 2) is 1200 resolution, colour 2, orientation 2, four pages per sheet, duplex 1, two pages.
// Paper 9 and the name "job" are fixed, and a test that needs others sets them on the result.
JobSettings Settings(int resolution = 600, int colour = 2, int orientation = 1, int perSheet = 1, int duplex = 0,
                     int pages = 1) {
  JobSettings s;
  s.resolution = resolution;
  s.colorMode = colour;
  s.orientation = orientation;
  s.pagesPerSheet = perSheet;
  s.duplex = duplex;
  s.pageCount = pages;
  s.paperSize = 9;
  s.documentName = u"job";
  return s;
}

// Adds a job and then s.pageCount pages to it. The pool answers with an index, not a pointer, so
// the job is looked up again before its pages are appended. Page 2 gets the name "page 2" and the
// files "S2.tmp" and "P2.tmp"; no such files are made on disk, and two jobs built here share these
// names. The third name stays empty, which leaves the preview nothing to draw.
CJobData* AddJob(CPooledJob* pool, const JobSettings& s) {
  JobFileNames n;
  const int index = pool->AddJob(&s, &n);
  CJobData* j = pool->FindJobByIndex(uint32_t(index));
  for (int p = 1; p <= s.pageCount; ++p) {
    JobSettings ps = s;
    ps.pageNumber = p;
    ps.documentName = u"page " + MbToU16(std::to_string(p));
    JobFileNames pn{u"S" + MbToU16(std::to_string(p)) + u".tmp", u"P" + MbToU16(std::to_string(p)) + u".tmp", u""};
    j->AppendPage(&ps, &pn);
  }
  return j;
}

// One machine and application for the suite; each case makes its own
// frame, document and view.
struct JobListTest : ArrangerSuite {
  // The order matters: the screen size and the fake clock must be in place before MakeView,
  // because the view's initial update sizes the frame by the desktop and the intake timer has to
  // run on the fake clock for Tick to step it.
  void SetUp() override {
    ASSERT_TRUE(started);
    SetScreenSize(1280, 1024);
    UseFakeWindowClock(true);
    frame = std::make_unique<CMainFrame>(app.Context(), app.Store()->storeName);
    ASSERT_TRUE(frame->Create());
    doc = std::make_unique<COrleskDoc>(app.Context(), nullptr);
    doc->OnNewDocument();
    doc->SetPrinterName(u"ZV Test");
    MakeView();
  }
  // The view goes before the frame, since its window was created inside the frame's and it was
  // given a raw pointer to the frame. The document outlives both and is released with the fixture.
  // Clock and screen size are settings outside the fixture, so they are put back for whatever runs
  // next.
  void TearDown() override {
    view.reset();
    frame.reset();
    UseFakeWindowClock(false);
    SetScreenSize(1920, 1080);
  }
  // Also called in the middle of tests, after view.reset(), to get a fresh view on the same frame,
  // document and store. A failed ASSERT_TRUE in here leaves just this helper, not the calling
  // test.
  void MakeView() {
    view = std::make_unique<COrleskView1>(app.Context(), doc.get(), frame.get(), &store, &running);
    ASSERT_TRUE(view->CreateIn(frame->Hwnd()));
    view->SetOperations(&ops);
    view->OnInitialUpdate();
  }
  HWND Item(int id) { return GetDlgItem(view->Hwnd(), id); }
  std::string Text(int id) {
    WCHAR buf[128] = {};
    GetWindowTextW(Item(id), buf, 128);
    return U16ToMb(buf);
  }
  // The row travels in the message's wParam and the column in iSubItem. The buffer holds 128 units
  // with the terminator, so longer text would come back cut.
  std::string Cell(int row, int column) {
    WCHAR buf[128] = {};
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buf;
    it.cchTextMax = 128;
    SendMessageW(view->List(), LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&it));
    return U16ToMb(buf);
  }
  int Rows() { return int(SendMessageW(view->List(), LVM_GETITEMCOUNT, 0, 0)); }
  // Row -1 addresses all rows at once: with the mask set and the state still 0 it clears the old
  // selection, so exactly the given rows end up selected. Tests call OnListClick afterwards to
  // have the view take up the new selection.
  void Select(std::initializer_list<int> rows) {
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED;
    SendMessageW(view->List(), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&it));
    it.state = LVIS_SELECTED;
    for (int r : rows) SendMessageW(view->List(), LVM_SETITEMSTATE, WPARAM(r), reinterpret_cast<LPARAM>(&it));
  }
  // One digit per navigation button in the order first, previous, next, last, 1 for enabled.
  // "0011" is thus the first page of a longer job and "1100" its last page.
  std::string Buttons() {
    std::string s;
    for (int id : {kPreviewFirst, kPreviewPrevious, kPreviewNext, kPreviewLast}) s += IsWindowEnabled(Item(id)) ? '1' : '0';
    return s;
  }
  // Dispatches what is waiting, the clock steps included.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Posts one intake interval as a clock step and dispatches it at once, so the poll has run when
  // this returns. It needs a living view, whose window receives the step.
  void Tick() {
    PostClockStep(view->Hwnd(), kIntakeMs);
    Pump();
  }

  // Bound to the suite's shared application, so what a test leaves in its store or work folder is
  // still there for the next test.
  COrleskApp& app = *shared;
  FakeStore store;
  bool running = true;
  Recorder ops;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<COrleskDoc> doc;
  std::unique_ptr<COrleskView1> view;
};

// The frame is first put at (50, 40) with 300 x 300, a size no case expects, so a result can come
// only from the new view. In the last case the position is kept: 50 + 820 = 870 and 40 + 700 =
// 740. The first two cases each fall short in one direction alone, which is enough to move the
// frame to the corner.
TEST_F(JobListTest, FrameSizeByTheDesktop) {
  struct Case {
    int w, h;
    RECT frame;
  } cases[] = {
      {1024, 600, {0, 0, 800, 600}},     // lower than 700: to (0, 0) at 800 x 600
      {800, 1024, {0, 0, 800, 600}},     // narrower than 820
      {1280, 1024, {50, 40, 870, 740}},  // where it is, 820 x 700
  };
  for (const Case& c : cases) {
    // The old view has to go first, because the sizing happens when a view is made and not when
    // the screen changes.
    view.reset();
    SetScreenSize(c.w, c.h);
    SetWindowPos(frame->Hwnd(), nullptr, 50, 40, 300, 300, SWP_NOZORDER);
    MakeView();
    RECT r{};
    GetWindowRect(frame->Hwnd(), &r);
    EXPECT_EQ(r.left, c.frame.left) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.frame.top);
    EXPECT_EQ(r.right, c.frame.right);
    EXPECT_EQ(r.bottom, c.frame.bottom);
  }
}

TEST_F(JobListTest, ReadyDrainsTheQueueOnce) {
  EXPECT_FALSE(IsWindowEnabled(Item(kAddButton)));
  // A window outside the view: its messages show that the drain covers the thread's whole queue
  // and not just the view's own controls.
  HWND other = CreateTestWindow(nullptr, 10, 10, 0);
  MSG msg;
  // Queued input is dropped, other messages are dispatched.
  PostMessageW(other, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(Item(kAddButton), WM_LBUTTONDBLCLK, 0, 0);
  PostMessageW(other, WM_NULL, 0, 0);
  view->SetReady(1, true);
  EXPECT_EQ(view->DrainCount(), 1);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(IsWindowEnabled(Item(kAddButton)) && IsWindowEnabled(Item(kDeleteButton)));
  EXPECT_FALSE(view->WaitCursor());
  PostMessageW(other, WM_NULL, 0, 0);
  // The view is ready already, so there is no change from busy to ready and no drain: the count
  // stays at 1 and the WM_NULL posted just before is still in the queue for the peek below.
  view->SetReady(1, true);
  EXPECT_EQ(view->DrainCount(), 1);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  view->SetReady(0, true);
  EXPECT_TRUE(view->WaitCursor());
  EXPECT_FALSE(IsWindowEnabled(Item(kAddButton)));
  DestroyWindow(other);
}

// The two jobs differ in all six settings that are passed, so each of columns 3 to 7 must show a
// different text for them, such as 10040 against 10041. A cell reads "Text" and a number, which
// makes the chosen string visible without depending on its wording.
TEST_F(JobListTest, NineColumnsAndExpandedJobs) {
  AddJob(doc->GetJobPool(), Settings(1200, 2, 2, 4, 1, 2));
  AddJob(doc->GetJobPool(), Settings(300, 1, 1, 1, 0, 1));
  view->FillJobList(true);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(0, 0), "job");
  EXPECT_EQ(Cell(0, 3), "Text 10040");
  EXPECT_EQ(Cell(0, 4), "Text 10064");
  EXPECT_EQ(Cell(0, 5), "Text 10044");
  EXPECT_EQ(Cell(0, 6), "Text 10048");
  EXPECT_EQ(Cell(0, 7), "Text 10050");
  EXPECT_EQ(Cell(0, 8), "2");
  EXPECT_EQ(Cell(1, 3), "Text 10041");
  EXPECT_EQ(Cell(1, 4), "Text 10062");
  EXPECT_EQ(Cell(1, 5), "Text 10043");
  EXPECT_EQ(Cell(1, 6), "Text 10046");
  EXPECT_EQ(Cell(1, 7), "Text 10049");
  // A double click expands the job below its row; another collapses it and
  // leaves the job's row selected.
  view->OnListDoubleClick(0);
  // Two job rows plus the two pages of job 0 make four; job 1 moves from row 1 to row 3.
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(1, 0), "page 1");
  EXPECT_EQ(Cell(2, 0), "page 2");
  // Expanding moves the selection to the first page's row, directly below the job.
  EXPECT_EQ(SendMessageW(view->List(), LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
  view->OnListDoubleClick(0);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(SendMessageW(view->List(), LVM_GETITEMSTATE, 0, LVIS_SELECTED), LVIS_SELECTED);
  view->OnListDoubleClick(-1);  // no row
  EXPECT_EQ(Rows(), 2);
}

// Covers the way from a scripted input step on the shown frame to the expanded list, where the
// test above calls the view's handler directly.
TEST_F(JobListTest, AScriptedDoubleClickOnAJobRowExpandsAndCollapsesIt) {
  AddJob(doc->GetJobPool(), Settings(600, 2, 1, 1, 0, 2));
  AddJob(doc->GetJobPool(), Settings());
  view->FillJobList(true);
  ASSERT_EQ(Rows(), 2);
  // A point inside job 1's row, in the list's client area.
  RECT row{};
  // LVM_GETITEMRECT reads from left which part of the row is wanted and then overwrites the whole
  // rectangle with the answer, so this must be set before the message is sent.
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(view->List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  const std::string at = std::to_string(row.left + 20) + "," + std::to_string((row.top + row.bottom) / 2);
  std::vector<InputScript> scripts;
  std::string error;
  ASSERT_TRUE(ParseInputScripts("dblclick " + std::to_string(GetDlgCtrlID(view->List())) + " " + at + "\n", &scripts,
                                &error))
      << error;
  const InputStep step = scripts.at(0).steps.at(0);
  ShowWindow(frame->Hwnd(), SW_SHOW);  // as the program shows its main window
  ASSERT_TRUE(PerformInputStep(frame->Hwnd(), step));
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(1, 0), "page 1");
  EXPECT_EQ(Cell(2, 0), "page 2");
  // The same point serves again: the pages were inserted below the job, so its row has not moved.
  ASSERT_TRUE(PerformInputStep(frame->Hwnd(), step));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(SendMessageW(view->List(), LVM_GETITEMSTATE, 0, LVIS_SELECTED), LVIS_SELECTED);
}

// Each image of both controls is drawn on a white canvas and its pixels are counted. No pixel may
// keep the key colour, and at least one must differ from white, since an image that draws nothing
// would pass the first check too.
TEST_F(JobListTest, ListAndTreeImagesLeaveTheTransparentEdgeUndrawn) {
  constexpr COLORREF kKey = RGB(0xCC, 0x66, 0xCC), kPaper = RGB(255, 255, 255);
  // The bitmap itself has the transparent colour at its corner.
  HBITMAP raw = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(132));
  ASSERT_NE(raw, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, raw);
  EXPECT_EQ(GetPixel(dc, 0, 0), kKey);
  // A bitmap must be out of the device context before it can be deleted; the canvases in the loop
  // below are swapped out for the same reason.
  SelectObject(dc, old);
  DeleteObject(raw);
  auto* listImages = reinterpret_cast<HIMAGELIST>(SendMessageW(view->List(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  auto* treeImages = reinterpret_cast<HIMAGELIST>(SendMessageW(GetDlgItem(view->Hwnd(), kJobTree), TVM_GETIMAGELIST, 0, 0));
  for (HIMAGELIST images : {listImages, treeImages}) {
    ASSERT_NE(images, nullptr);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    ASSERT_GT(ImageList_GetImageCount(images), 0);
    for (int i = 0; i < ImageList_GetImageCount(images); ++i) {
      SCOPED_TRACE(i);
      // White in the 32-bit pixel layout, equal to kPaper when read back through GetPixel, so an
      // untouched pixel does not count as drawn.
      std::vector<uint32_t> white(size_t(cx) * cy, 0x00FFFFFFu);
      HBITMAP canvas = CreateBitmap(cx, cy, 1, 32, white.data());
      old = SelectObject(dc, canvas);
      EXPECT_TRUE(ImageList_Draw(images, i, dc, 0, 0, ILD_NORMAL));
      int keyed = 0, drawn = 0;
      for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
          const COLORREF c = GetPixel(dc, x, y);
          keyed += c == kKey;
          drawn += c != kPaper;
        }
      EXPECT_EQ(keyed, 0);
      EXPECT_GT(drawn, 0);
      EXPECT_EQ(GetPixel(dc, 0, 0), kPaper) << "the edge leaves the paper";
      SelectObject(dc, old);
      DeleteObject(canvas);
    }
  }
  DeleteDC(dc);
}

// Each case gives the starting control, the direction, the disabled controls and where the focus
// must land. The order is a table and not a walk over neighbours: from kPreviewPrevious with
// kPreviewNext disabled the focus goes to kListSwitch, although kPreviewLast is enabled.
TEST_F(JobListTest, TabTable) {
  struct Case {
    int from;
    bool back;
    std::vector<int> disabled;
    int to;
  } cases[] = {
      {kPrintButton, false, {kKeepButton}, kTakeBackButton},
      {kPrintButton, false, {kKeepButton, kTakeBackButton}, kAddButton},
      {kPreviewPrevious, false, {}, kPreviewNext},
      {kPreviewPrevious, false, {kPreviewNext}, kListSwitch},
      {kDeleteButton, false, {kPreviewFirst, kPreviewNext}, kListSwitch},
      {kListSwitch, true, {kPreviewLast}, kPreviewPrevious},
      {kAddButton, true, {}, kKeepButton},
      {kTakeBackButton, true, {kKeepButton}, kPrintButton},
      {kJobList, false, {}, kListSwitch},
  };
  for (const Case& c : cases) {
    // All eight buttons are enabled first, so a case does not inherit what the one before it, or
    // the view's own state, had disabled.
    for (int id : {kPreviewFirst, kPreviewPrevious, kPreviewNext, kPreviewLast, kKeepButton, kTakeBackButton,
                   kAddButton, kDeleteButton})
      EnableWindow(Item(id), TRUE);
    for (int id : c.disabled) EnableWindow(Item(id), FALSE);
    SetFocus(Item(c.from));
    // The Tab message carries no Shift state; the view learns the direction from the Shift
    // messages that pass through PreTranslateMessage. Forward cases send a key-up, which releases
    // the Shift a backward case has left pressed.
    MSG shift{view->Hwnd(), WM_KEYDOWN, VK_SHIFT, 0, 0, {}};
    MSG up{view->Hwnd(), WM_KEYUP, VK_SHIFT, 0, 0, {}};
    view->PreTranslateMessage(c.back ? shift : up);
    MSG tab{Item(c.from), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(view->PreTranslateMessage(tab));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.to) << c.from << (c.back ? " back" : "");
  }
}

TEST_F(JobListTest, CommandsOfOtherParts) {
  // An empty combined job answers 9, which is why the first print command below is recorded as
  // "print 9" with nothing in the job.
  EXPECT_EQ(CommonPaperSize(doc->GetCombinedJob()), 9u);  // empty
  view->OnCommand(kPrintButton);
  CCombinedJob* job = doc->GetCombinedJob();
  // Two pages on paper 9 and one on 8 have no common size, and the code for mixed paper is 257.
  for (uint32_t paper : {9u, 9u, 8u}) {
    JobSettings s = Settings();
    s.paperSize = paper;
    job->InsertNode(kPageNode, new CPageData(s, JobFileNames{}), 0, true);
  }
  EXPECT_EQ(CommonPaperSize(job), 257u);
  view->OnCommand(kPrintButton);
  view->OnCommand(kLayoutSwitch);
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"print 9", "print 257", "layout"}));
  EXPECT_EQ(Text(kStatusText), "Text 10012");
}

// Buttons 1025 and 1026: the combined job kept as zvCombinedJob in the work
// folder's ZVCJ (the folder made, the process's current folder untouched),
// 1026 enabled once the archive exists, and the job taken back after the
// combined job was emptied: the same node with its files in CMB_FOLDER, a
// live item, the job modified.
TEST_F(JobListTest, KeepAndTakeBackTheCombinedJob) {
  const fs::path work = MapPath(std::u16string_view(doc->WorkFolderPath()));
  const fs::path cmb = work / "CMB_FOLDER", kept = work / "ZVCJ" / "zvCombinedJob";
  // The work folder belongs to the shared application. An archive left from an earlier run would
  // enable the take-back button before anything was kept.
  fs::remove_all(work / "ZVCJ");
  fs::remove_all(cmb);
  fs::create_directories(cmb);
  for (const char* f : {"CMBs.tmp", "CMBp.tmp"}) std::ofstream(cmb / f) << "bytes of " << f;
  JobSettings s = Settings();
  s.documentName = u"Loose";
  doc->GetCombinedJob()->InsertNode(kPageNode, new CPageData(s, JobFileNames{u"CMBs.tmp", u"CMBp.tmp", u""}), 0, true);
  view->BuildCombinedJobTree();
  view->UpdateArchiveButtons();
  // The keep button follows the combined job, which now holds one node; the take-back button
  // follows the archive file, which does not exist yet.
  EXPECT_TRUE(IsWindowEnabled(Item(kKeepButton)));
  EXPECT_FALSE(IsWindowEnabled(Item(kTakeBackButton)));

  const fs::path cwd = fs::current_path();
  view->OnCommand(kKeepButton);
  EXPECT_EQ(fs::current_path(), cwd);
  ASSERT_TRUE(fs::is_regular_file(kept));
  std::vector<cab::Entry> entries;
  ASSERT_TRUE(cab::List(kept, &entries));
  std::vector<std::string> names;
  for (const cab::Entry& e : entries) names.push_back(U16ToMb(e.name));
  // The order of the entries is part of the check: the node's two files lie between
  // attestation.tmp and treeElement.tmp, and its empty third name adds no entry.
  EXPECT_EQ(names, (std::vector<std::string>{"attestation.tmp", "CMBs.tmp", "CMBp.tmp", "treeElement.tmp"}));
  EXPECT_TRUE(IsWindowEnabled(Item(kTakeBackButton)));
  EXPECT_EQ(ops.calls, std::vector<std::string>{});  // carried out by the view and the document

  doc->ClearWorkFolder(view->GetTreeCtrl());
  view->BuildCombinedJobTree();
  // Cleared here so that the IsModified check at the end can only be met by taking the job back.
  doc->GetCombinedJob()->SetModified(false);
  ASSERT_EQ(doc->GetCombinedJob()->GetNodeCount(), 0);
  view->OnCommand(kTakeBackButton);
  EXPECT_EQ(fs::current_path(), cwd);
  CCombinedJob* job = doc->GetCombinedJob();
  ASSERT_EQ(job->GetNodeCount(), 1);
  COrleskData* node = job->GetFirstNode();
  EXPECT_EQ(U16ToMb(node->GetName()), "Loose");
  const HWND tree = view->GetTreeCtrl()->Hwnd();
  auto next = [&](HTREEITEM i, UINT how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(i)));
  };
  // The first child below the tree's root must be the very item the node's key refers to, which
  // proves that the key was renewed for the rebuilt tree.
  EXPECT_EQ(next(next(nullptr, TVGN_ROOT), TVGN_CHILD), ItemOf(node->GetKey()));
  const auto* page = static_cast<CPageData*>(node);
  // The names are read from the node instead of being repeated as constants, so the check holds
  // whichever names the files have after the return.
  for (const std::u16string* f : {&page->FileNames().first, &page->FileNames().second})
    EXPECT_TRUE(fs::is_regular_file(cmb / U16ToMb(*f))) << U16ToMb(*f);
  EXPECT_TRUE(job->IsModified());
  fs::remove_all(work / "ZVCJ");
  fs::remove_all(cmb);
}

// Follows the store through the timer to the list: a store state of 1 announces waiting jobs, one
// tick takes them all and sets it back to 0, and a nonzero spool value makes the view busy.
TEST_F(JobListTest, IntakeOnTheTimer) {
  // Idle: the status line as the initial update left it.
  Tick();
  EXPECT_EQ(doc->GetJobPool()->GetJobCount(), 0);
  EXPECT_EQ(Text(kStatusText), "Text 10012");
  store.jobs = {Job("K1", 2, "one"), Job("K2", 1, "two"), Job("K3", 1, "three")};
  store.state = 1;
  Tick();
  EXPECT_EQ(doc->GetJobPool()->GetJobCount(), 3);
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(Cell(2, 0), "three");
  EXPECT_EQ(store.state, 0u);
  EXPECT_TRUE(view->IsReady());
  EXPECT_TRUE(IsWindowEnabled(Item(kAddButton)));
  EXPECT_EQ(Text(kPreviewPosition), "- / -");
  EXPECT_EQ(frame->StatusText(), u"ZV Test");
  // While the hook writes: busy, the arriving text.
  store.spool = 1;
  Tick();
  EXPECT_FALSE(view->IsReady());
  EXPECT_EQ(Text(kStatusText), "Text 10015");
  store.spool = 0;
  // A job spooled while the layout view is shown (no job list view, no
  // timer) is taken on the first tick after the job list view is back.
  view.reset();
  store.jobs.push_back(Job("K4", 1, "four"));
  store.state = 1;
  // Time passes without a view, so nothing polls and the pool stays at 3. Tick cannot be used
  // here, as it needs the view's window.
  AdvanceWindowClock(1000);
  EXPECT_EQ(doc->GetJobPool()->GetJobCount(), 3);
  MakeView();
  Tick();
  // The store still lists K1 to K3 beside K4, yet the count is 4 and not 7: jobs already in the
  // pool are not taken again, even by a new view.
  EXPECT_EQ(doc->GetJobPool()->GetJobCount(), 4);
  EXPECT_EQ(Rows(), 4);
}

// Walks the preview through a one-page job and one of 1,200 pages. Numbers above 999 are shown as
// "---", so the long job reads "1 / ---" at its start and "--- / ---" at its end, while
// PreviewPage keeps the real number.
TEST_F(JobListTest, PreviewButtonsAndPositions) {
  AddJob(doc->GetJobPool(), Settings(600, 2, 1, 1, 0, 1));
  static CJobData* big = nullptr;  // 1,200 pages, built once
  big = AddJob(doc->GetJobPool(), Settings(600, 2, 1, 1, 0, 1200));
  view->FillJobList(false);
  Select({0});
  view->OnListClick();
  EXPECT_EQ(Buttons(), "0000");
  EXPECT_EQ(Text(kPreviewPosition), "1 / 1");
  Select({1});
  view->OnListClick();
  EXPECT_EQ(view->PreviewedJob(), big);
  EXPECT_EQ(Text(kPreviewPosition), "1 / ---");
  EXPECT_EQ(Buttons(), "0011");
  // Six steps from page 1 lead to page 7, where there are pages on both sides and all four buttons
  // are enabled.
  for (int i = 0; i < 6; ++i) view->OnCommand(kPreviewNext);
  EXPECT_EQ(Text(kPreviewPosition), "7 / ---");
  EXPECT_EQ(Buttons(), "1111");
  view->OnCommand(kPreviewLast);
  EXPECT_EQ(view->PreviewPage(), 1200);
  EXPECT_EQ(Text(kPreviewPosition), "--- / ---");
  EXPECT_EQ(Buttons(), "1100");
  view->OnCommand(kPreviewLast);  // there already
  EXPECT_EQ(view->PreviewPage(), 1200);
  view->OnCommand(kPreviewFirst);
  EXPECT_EQ(Buttons(), "0011");
  // Two rows selected: the pane is cleared.
  Select({0, 1});
  view->OnListClick();
  EXPECT_EQ(view->PreviewedJob(), nullptr);
  EXPECT_EQ(Text(kPreviewPosition), "- / -");
  EXPECT_EQ(Buttons(), "0000");
  EXPECT_TRUE(view->PreviewPath().empty());
}

TEST_F(JobListTest, APageShownAgainIsNotRenderedAgain) {
  CJobData* j = AddJob(doc->GetJobPool(), Settings(600, 2, 1, 1, 0, 2));
  view->FillJobList(false);
  Select({0});
  view->OnListClick();
  // Nothing renders here (no job-control module): no picture, no name.
  EXPECT_TRUE(view->PreviewPath().empty());
  EXPECT_TRUE(j->GetFirstPage()->FileNames().third.empty());
  // A page whose third name names its bitmap is drawn from it.
  const fs::path work = MapPath(app.Store()->jobCombine);
  COrleskPreviewDIB dib(1.0, 600);
  // Bitmap rows are padded to a multiple of four bytes: 216 x 3 = 648 already is one, so the
  // stride is 648 and the block below takes 40 + 648 x 150 = 97,240 bytes.
  const uint32_t w = 216, h = 150, stride = (w * 3 + 3) / 4 * 4;
  uint8_t* p = dib.AllocPacked(40 + stride * h);
  ASSERT_TRUE(p);
  // The fields of a BITMAPINFOHEADER at their fixed offsets: its own size, width, height, one
  // plane, 24 bits per pixel.
  le::put32(p, 0, 40);
  le::put32(p, 4, w);
  le::put32(p, 8, h);
  le::put16(p, 12, 1);
  le::put16(p, 14, 24);
  ASSERT_TRUE(dib.SaveBitmapFile(U16ToMb(doc->WorkFolderPath() + u"\\P2prev.bmp")));
  // The names are copied, changed and set again, so the page keeps its first two names and gains
  // only the third.
  JobFileNames names = CJobData::Next(j->GetFirstPage())->FileNames();
  names.third = u"P2prev.bmp";
  CJobData::Next(j->GetFirstPage())->SetFileNames(&names);
  view->OnCommand(kPreviewNext);
  EXPECT_EQ(view->PreviewPath(), doc->WorkFolderPath() + u"\\P2prev.bmp");
  // Drawn at the area over the bitmap, with a tenth as margin, centred.
  RECT area{};
  GetClientRect(Item(kPreviewArea), &area);
  const double s = PreviewScale(int(w), int(h), area.right, area.bottom);
  const RECT drawn = view->DrawnRect();
  // Both sides cut to whole pixels in the same way; rounding in the view instead would put the
  // sizes one off for some areas.
  EXPECT_EQ(drawn.right - drawn.left, int(w * s));
  EXPECT_EQ(drawn.bottom - drawn.top, int(h * s));
  EXPECT_EQ(drawn.left, (area.right - int(w * s)) / 2);
  EXPECT_EQ(drawn.top, (area.bottom - int(h * s)) / 2);
  EXPECT_GT(drawn.right - drawn.left, int(w));  // a small preview is enlarged
  EXPECT_TRUE(fs::exists(work / "P2prev.bmp"));
}

// The scale is the smaller of the two ratios of area to bitmap, times 0.9. For 216 x 150 in 300 x
// 300 that is 300 / 216 x 0.9 = 1.25, giving 270 x 187 with 187.5 cut off. For 300 x 600 in 300 x
// 200 the height decides: 200 / 600 x 0.9 = 0.3, giving 90 x 180. A bitmap or an area without
// width must end in an empty picture.
TEST(JobListPreviewScale, AreaOverBitmap) {
  struct Case {
    int w, h, W, H, dw, dh;
  } cases[] = {
      {216, 150, 300, 300, 270, 187},  // enlarged: 300 / 216 x 0.9
      {150, 216, 300, 300, 187, 270},
      {600, 300, 300, 300, 270, 135},  // shrunk to the width
      {300, 600, 300, 200, 90, 180},   // to the height
      {0, 10, 300, 300, 0, 0},
      {10, 10, 0, 300, 0, 0},
  };
  for (const Case& c : cases) {
    const double s = PreviewScale(c.w, c.h, c.W, c.H);
    EXPECT_EQ(int(c.w * s), c.dw) << c.w << "x" << c.h;
    EXPECT_EQ(int(c.h * s), c.dh) << c.w << "x" << c.h;
  }
  // Page and count are judged separately: 999 is the last number written out, page 7 of 1200 hides
  // only the count, and a count of 0 gives the text of the empty pane.
  EXPECT_EQ(PreviewPositionText(3, 12), u"3 / 12");
  EXPECT_EQ(PreviewPositionText(999, 999), u"999 / 999");
  EXPECT_EQ(PreviewPositionText(7, 1200), u"7 / ---");
  EXPECT_EQ(PreviewPositionText(1100, 1200), u"--- / ---");
  EXPECT_EQ(PreviewPositionText(0, 0), u"- / -");
}

}  // namespace
}  // namespace zv::arr::test
